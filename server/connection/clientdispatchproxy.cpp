/*
 * Hands what a client connection receives to the modules registered under the same id, and carries
 * push subscriptions over from one connection to the next. Registering a module adds its route
 * and, for a push id nobody has subscribed yet, sends the subscription. When the connection drops,
 * the push ids that still have a route are set aside, and renewSubscriptions() sends them again in
 * one request. m_proxyMutex guards the routes and id sets, and deliver() releases it before it
 * calls a module.
 */
#include "clientdispatchproxy.h"

#include "clientmodule.h"
#include "pusheventsclient.h"
#include "protocol/dispatchresult.h"
#include "protocol/protocol.h"
#include "protocol/protocolevent.h"
#include "protocol/streamprotocol.h"
#include "protocol/streamprotocolheader.h"
#include "session/client.h"

#include <QDebug>
#include <QMutexLocker>
#include <QStringList>

namespace AppServer {

ClientDispatchProxy::ClientDispatchProxy(const PushClientFactory& factory, Client* client)
    : m_pushClientFactory(factory)
{
    // Release builds drop the assertion, so the places that call the factory test it again.
    Q_ASSERT(m_pushClientFactory);
    if (!client)
        return;
    // Direct connections run the handlers inside the emit, on the emitting thread, so modules are
    // called there too and the raw pointers are used only while the signal is being handled.
    connect(client, &Client::sigDispatchDone, this, &ClientDispatchProxy::onDispatchDone, Qt::DirectConnection);
    connect(client, &Client::sigStreamHdr, this, &ClientDispatchProxy::onStreamHdr, Qt::DirectConnection);
    connect(client, &Client::sigStreamData, this, &ClientDispatchProxy::onStreamData, Qt::DirectConnection);
    connect(client, &Client::sigStreamDone, this, &ClientDispatchProxy::onStreamDone, Qt::DirectConnection);
    // Direct, so the listeners are counted before any module of the lost connection is gone.
    connect(client, &Client::sigDisconnected, this, &ClientDispatchProxy::storeResubscriptions, Qt::DirectConnection);
}

ClientDispatchProxy::~ClientDispatchProxy() = default;

void ClientDispatchProxy::registerClientModule(ClientModule* module, const QString& id, RegistrationType type)
{
    if (!module)
        return;
    QMutexLocker locker(&m_proxyMutex);
    // m_pushIds takes the id even when no request is sent, because storeResubscriptions() goes
    // through that set. A second listener on the same id only adds a route.
    if (type == RegisterPush) {
        m_pushIds.insert(id);
        if (!m_routes.contains(id) && !m_subscribedPushIds.contains(id)) {
            if (PushEventsClient* pushClient = m_pushClientFactory ? m_pushClientFactory() : nullptr) {
                watchPushClient(pushClient, id);
                // Marked when the request is made, so the mark says that a subscription was asked
                // for, not that the server confirmed it.
                m_subscribedPushIds.insert(id);
                pushClient->subscribe(id);
                pushClient->setDone();
            }
        }
    }
    m_routes.insert(id, module);
    // The module's own pointer is captured while it is whole: by the time destroyed() is
    // emitted only its QObject part is left, and casting that back down is undefined.
    if (!m_moduleKeys.contains(module))
        connect(module, &QObject::destroyed, this, [this, module] { forgetModule(module); },
                Qt::DirectConnection);
    // The reverse of m_routes, changed together with it, so that forgetModule() finds a module's
    // ids from its address alone.
    m_moduleKeys.insert(module, id);
}

// id serves only the log text and may be several ids joined by commas, as renewSubscriptions()
// passes it.
void ClientDispatchProxy::watchPushClient(PushEventsClient* pushClient, const QString& id)
{
    connect(pushClient, &ClientModule::sigError, this,
            [id] { qDebug().noquote() << "Error subscribing to" << id; });
    connect(pushClient, &ClientModule::sigTimeout, this,
            [id] { qDebug().noquote() << "Timeout subscribing to" << id; });
}

// Takes away this one pairing. The module's other ids and the other modules under this id keep
// their routes.
void ClientDispatchProxy::requestTimedOut(ClientModule* module, const QString& id)
{
    QMutexLocker locker(&m_proxyMutex);
    m_routes.remove(id, module);
    m_moduleKeys.remove(module, id);
}

void ClientDispatchProxy::forgetModule(ClientModule* module)
{
    // Only the address is used: the module is already being torn down.
    QMutexLocker locker(&m_proxyMutex);
    // values() returns a separate list, so removing routes in the loop cannot disturb it.
    const QList<QString> ids = m_moduleKeys.values(module);
    for (const QString& id : ids)
        m_routes.remove(id, module);
    m_moduleKeys.remove(module);
}

// The server forgets a connection's subscriptions with the connection: what still has a
// listener is subscribed again after the next login, whichever module first subscribed it.
void ClientDispatchProxy::storeResubscriptions()
{
    QMutexLocker locker(&m_proxyMutex);
    // The loop removes ids from m_pushIds, so it walks a copy.
    const QSet<QString> pushIds = m_pushIds;
    for (const QString& id : pushIds) {
        if (m_routes.contains(id)) {
            qDebug().noquote() << "Storing resubscription to" << id;
            m_pendingResubscriptions.insert(id);
            // Keeps the id marked until the renewal: if its last listener goes and a new one
            // registers before then, no separate request is sent, and renewSubscriptions() covers
            // the new one.
            m_subscribedPushIds.insert(id);
        } else {
            // Nobody listens any more: a later listener subscribes afresh.
            m_pushIds.remove(id);
            m_subscribedPushIds.remove(id);
            m_pendingResubscriptions.remove(id);
        }
    }
}

void ClientDispatchProxy::renewSubscriptions()
{
    QMutexLocker locker(&m_proxyMutex);
    QStringList ids;
    const QSet<QString> pending = m_pendingResubscriptions;
    for (const QString& id : pending) {
        // Listeners may have gone since the connection was lost, so the routes are checked again.
        // An id without one leaves all three sets, which lets a later registration subscribe it
        // anew.
        if (m_routes.contains(id)) {
            ids << id;
        } else {
            m_pendingResubscriptions.remove(id);
            m_subscribedPushIds.remove(id);
            m_pushIds.remove(id);
        }
    }
    if (ids.isEmpty())
        return;
    PushEventsClient* pushClient = m_pushClientFactory ? m_pushClientFactory() : nullptr;
    // The pending ids stay as they are, so a later call can try again.
    if (!pushClient) {
        qDebug().noquote() << "FAIL Could not create push client" << Q_FUNC_INFO;
        return;
    }
    // A QSet has no fixed order; sorting makes the requests and the log text the same for the same
    // ids.
    ids.sort();
    watchPushClient(pushClient, ids.join(QLatin1Char(',')));
    for (const QString& id : qAsConst(ids)) {
        qDebug().noquote() << "Resubscribing to" << id;
        pushClient->subscribe(id);
    }
    pushClient->setDone();
}

// Forgets the routes as well as the subscriptions, so registered modules receive nothing until
// they register again. A module destroyed later finds no entries left to remove.
void ClientDispatchProxy::clearPendingResubscriptions()
{
    QMutexLocker locker(&m_proxyMutex);
    qDebug().noquote() << "ClientDispatchProxy clearing subscribed push events.";
    m_pendingResubscriptions.clear();
    m_subscribedPushIds.clear();
    m_pushIds.clear();
    m_routes.clear();
    m_moduleKeys.clear();
}

// The pointers are a snapshot and say nothing about how long the modules live; deliver() guards
// its own copy with QPointer for that reason.
QList<ClientModule*> ClientDispatchProxy::routesFor(const QString& id) const
{
    QMutexLocker locker(&m_proxyMutex);
    return m_routes.values(id);
}

bool ClientDispatchProxy::isSubscribed(const QString& pushId) const
{
    QMutexLocker locker(&m_proxyMutex);
    return m_subscribedPushIds.contains(pushId);
}

QSet<QString> ClientDispatchProxy::pendingResubscriptions() const
{
    QMutexLocker locker(&m_proxyMutex);
    return m_pendingResubscriptions;
}

void ClientDispatchProxy::deliver(const QString& id, const std::function<void(ClientModule*)>& call)
{
    QList<QPointer<ClientModule>> modules;
    {
        // The lock covers only the copying. The calls run without it, so a module may register or
        // be destroyed while handling a delivery; one added meanwhile is not called for this
        // delivery.
        QMutexLocker locker(&m_proxyMutex);
        const QList<ClientModule*> routed = m_routes.values(id);
        modules.reserve(routed.size());
        for (ClientModule* module : routed)
            modules << module;
    }
    // A module may go while an earlier one handles the delivery.
    for (const QPointer<ClientModule>& module : qAsConst(modules)) {
        if (module)
            call(module.data());
    }
}

void ClientDispatchProxy::onDispatchDone(ProtocolEvent* event, DispatchResult* result)
{
    if (!event)
        return;
    const QString id = event->id();
    // Pushes and replies use the same routes; the difference only decides what is logged.
    const bool isPush = event->protocolIdentifier() == Protocol::Push;
    if (isPush)
        qDebug().noquote() << "Received push event" << id;
    deliver(id, [isPush, event, result](ClientModule* module) {
        if (isPush)
            qDebug() << "Forwarding to" << module;
        module->onClientDispatchDone(event, result);
    });
}

void ClientDispatchProxy::onStreamHdr(StreamProtocol* stream)
{
    deliver(streamRequestId(stream), [stream](ClientModule* module) { module->onStreamHdr(stream); });
}

void ClientDispatchProxy::onStreamData(StreamProtocol* stream, QByteArray data)
{
    // data can be captured by reference because deliver() makes all its calls before it returns.
    deliver(streamRequestId(stream), [stream, &data](ClientModule* module) { module->onStreamData(stream, data); });
}

void ClientDispatchProxy::onStreamDone(StreamProtocol* stream)
{
    // The route stays after the stream has ended; it goes with requestTimedOut(), the module's
    // destruction or clearPendingResubscriptions().
    deliver(streamRequestId(stream), [stream](ClientModule* module) { module->onStreamDone(stream); });
}

} // namespace AppServer
