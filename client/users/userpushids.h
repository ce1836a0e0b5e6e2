#pragma once

#include <QString>

// The push ids of the user module's events the client listens to.
namespace UserPushIds {

QString userCreated();
QString userModified();
// The account service's answers to a change of e-mail address.
QString emailPinReceived();
QString emailWebError();

} // namespace UserPushIds
