#pragma once

#include "connection/clientmodule.h"
#include "users/groupserver.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace AppServer {

// The client side of the module "GroupServer": lists groups with their members and rights,
// saves group changes, and turns the "GroupModified" push into a signal.
//
// Threads: the request methods may be called from any thread; requests leave from the
// module's thread with a time-out of 60,000 ms, answers and pushes are handled there. A failed
// request is reported through the base's sigError, sigTimeout or sigNotConnected; a save
// answered at all (confirmed, or refused after its items were read) also reports its
// "errorInfo" through sigGroupsSaved, before sigError for a refusal.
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
    // Sends the items as "json". Answer: sigGroupsSaved.
    void saveGroups(const QJsonArray& items);

    // The request parameters loadGroups sends, in order; for tests and callers that build
    // requests themselves.
    static QList<EventData> loadGroupsParams(const QList<GroupServer::GroupSemantics::GroupType>& types,
                                             const QString& contextGuid, const QString& nameFilter);

Q_SIGNALS:
    void sigGroupsLoaded(QJsonArray groups);
    void sigPushGroupsModified(QStringList guids, QString requestUserGuid);
    // The save's "errorInfo": {"success"} and, for a refused item, possibly the German "reason".
    // A refusal without "errorInfo" (no right to write groups) does not emit it.
    void sigGroupsSaved(QJsonObject errorInfo);

protected Q_SLOTS:
    void response(AppServer::ResponseEvent* event, int functionId) override;
    void pushEvent(AppServer::PushEvent* event, QString pushId) override;
    bool responseError(AppServer::DispatchResult* result, AppServer::ResponseEvent* event, int functionId) override;

private:
    void emitSaveAnswer(AppServer::ResponseEvent* event);
};

} // namespace AppServer
