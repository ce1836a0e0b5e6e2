#pragma once

#include "projects/projectserver.h"

#include <QJsonArray>
#include <QString>

namespace AppServer {

class Session;

// The project change logic: what a new responsible user or a new set of subscribers of a
// project causes, before the new value is written.
//
// Works inside its caller's transaction and PushBatch: the message it sends is written there
// and its pushes are queued (ServerFunction::queuePush), so all of it commits, or rolls back
// unsent, with the caller's request. It checks no rights: the caller has checked the project.
//
// Holds only the session it works for (not owned; it must outlive the value and have its
// database); the session's user is the acting user. A plain value made per use on the
// session's thread; it keeps nothing between calls.
class ProjectServer::SharedFunctionality
{
public:
    explicit SharedFunctionality(Session* session);

    Session* session() const { return m_session; }

    // A new responsible user newUserGuid of the project: unless it is the current one, empty,
    // or the acting user itself, it gets the internal message "<first> <last> (@<user name>) hat
    // dir ein Projekt zugewiesen." created by the project; a user who may not read the project
    // gets none. A message that cannot be sent is logged only.
    void handleBeforeResponsibleUserChange(const QString& projectGuid, const QString& newUserGuid) const;

    // New subscribers newUserGuids (user guids) of the project: "ProjectModifiedSubscription"
    // with "guid" and "subscriptionState" true is queued for the users added, and with false for
    // the users removed, each addressed to those users only. A side with nobody on it pushes
    // nothing: a push without receivers would reach every session. Writes nothing; the
    // subscription links change with the property write that follows.
    void handleBeforeSubscribedUsersChange(const QString& projectGuid, const QJsonArray& newUserGuids) const;

private:
    // "<first> <last> (@<user name>)" of the acting user.
    QString actingUserText() const;
    void queueSubscriptionPush(const QString& projectGuid, bool state, const QStringList& receivers) const;

    Session* m_session;
};

} // namespace AppServer
