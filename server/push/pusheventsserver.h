#pragma once

#include "functions/servermodule.h"

#include <QHash>
#include <QMutex>
#include <QString>

namespace AppServer {

class PushEvent;
class Session;

// The module "pushEvents" with the functions "subscribe" and "unsubscribe", and the
// process-wide table of which connection subscribed to which push id.
//
// Every connection has its own module object, so a module stands for one connection in the
// table: per module, push id -> the user guid the connection had when it subscribed. The
// table is shared by all session threads (subscribe, unsubscribe, module destruction) and the
// listener (isSubscribed); every static operation holds m_mutex throughout. A module's entry
// goes with its last subscription or with the module itself.
class PushEventsServer : public ServerModule
{
    Q_OBJECT

public:
    PushEventsServer() = default;

    // "pushEvents".
    static QString staticName();
    // The module mapper's id for staticName(); 0 until some connection registered the module.
    static int staticId();

    QString name() const override;
    // PushEventSubscribe, then PushEventUnsubscribe.
    void createFunctions() override;

    // Records pushId -> userGuid for module, replacing an earlier guid of the same id.
    static void subscribe(PushEventsServer* module, const QString& pushId, const QString& userGuid);
    // Forgets pushId for module; the module's entry goes with its last id. Unknown module or
    // id: nothing.
    static void unsubscribe(PushEventsServer* module, const QString& pushId);
    // Forgets every subscription of module.
    static void unsubscribe(PushEventsServer* module);
    // Whether push may go to session, the connection of module: module subscribed to the
    // push's id and the id's authenticator accepts the guid recorded with the subscription.
    static bool isSubscribed(PushEventsServer* module, PushEvent* push, Session* session);
    // The number of push ids module is subscribed to (0 when it has no entry).
    static int subscriptionCount(const PushEventsServer* module);

private:
    friend class PushEventsAutoUnsubscriber;
    // Drops the entry of a module that is being destroyed; module serves as a key only.
    static void unsubscribeDestroyed(const QObject* module);
    static void removeEntryLocked(const QObject* module);

    // Keyed by the module as a plain object: entries must be removable while the module is
    // being destroyed, when it is no longer a PushEventsServer.
    static QHash<const QObject*, QHash<QString, QString>> m_subscriptions;
    static QMutex m_mutex;
};

} // namespace AppServer
