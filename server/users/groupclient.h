#pragma once

#include "connection/clientmodule.h"
#include "users/groupserver.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace AppServer {

// The client side of the module "GroupServer": lists groups with their members and rights,
// saves group changes, and turns the "GroupModified" push into a signal.
//
// Threads: the request methods may be called from any thread; requests leave from the
// module's thread with a time-out of 60,000 ms, answers and pushes are handled there. A failed
// request is reported only through the base's sigError, sigTimeout or sigNotConnected; a save
// that succeeds is seen through sigQueueEmpty and the push.
//
// To receive the push, listen with listenToPushEvent(groupModifiedPushId()).
class GroupClient : public ClientModule
{
    Q_OBJECT

public:
    enum Function {
        LoadGroups = 0,
        SaveGroups = 1,
    };
    Q_ENUM(Function)

    // Push mapping ids, see resolvePushMapping.
    enum PushMapping {
        GroupsModified = 0,
    };

    GroupClient(const AuthData& auth, Client* client);

    // "GroupServer;GroupSave;GroupModified".
    static QString groupModifiedPushId();

    // Sends "groupTypes" (the types' names, in order; an unknown type as an empty name) and,
    // when not empty, "contextGuid" and "nameFilter". Answer: sigGroupsLoaded.
    void loadGroups(const QList<GroupServer::GroupSemantics::GroupType>& types, const QString& contextGuid,
                    const QString& nameFilter);
    // Sends the items as "json"; no answer signal.
    void saveGroups(const QJsonArray& items);

    // The request parameters loadGroups sends, in order; for tests and callers that build
    // requests themselves.
    static QList<EventData> loadGroupsParams(const QList<GroupServer::GroupSemantics::GroupType>& types,
                                             const QString& contextGuid, const QString& nameFilter);

Q_SIGNALS:
    void sigGroupsLoaded(QJsonArray groups);
    void sigPushGroupsModified(QStringList guids, QString requestUserGuid);

protected Q_SLOTS:
    void response(AppServer::ResponseEvent* event, int functionId) override;
    void pushEvent(AppServer::PushEvent* event, QString pushId) override;
};

} // namespace AppServer
