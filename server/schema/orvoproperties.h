#pragma once

#include <QVariant>
#include <QtGlobal>

namespace AppServer {
class Session;
}

// Read and write functions of the planning application's derived properties that are built so
// far.

// An invitation's language and message travel with a client's user object to the account web
// service but are never stored: reads give an invalid value, writes accept any value.
QVariant readPropertyInviteLanguage(AppServer::Session* session, qint32 entityId);
bool writePropertyInviteLanguage(AppServer::Session* session, qint32 entityId, const QVariant& value);
QVariant readPropertyInviteMessage(AppServer::Session* session, qint32 entityId);
bool writePropertyInviteMessage(AppServer::Session* session, qint32 entityId, const QVariant& value);
