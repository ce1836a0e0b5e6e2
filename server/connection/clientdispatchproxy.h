#pragma once

#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>

namespace AppServer {

class Client;
class ClientModule;
class DispatchResult;
class ProtocolEvent;
class PushEventsClient;
class StreamProtocol;

// The router of one client-end connection: hands every response, push and stream frame the
// Client delivers to the client modules registered for its id (a request guid for responses
// and streams, a push id for pushes), the newest registration first. Delivery never removes a
// route; a module's routes go when it is destroyed, a request's route also when it times out.
//
// Push subscriptions: the first module that listens to a push id makes the proxy send the one
// subscription request for it through a push-events client from the factory; later listeners
// share it. When the connection drops, every push id that still has a listener is stored and
// subscribed again by renewSubscriptions() (after the next login); clearPendingResubscriptions()
// (logout) forgets all routes and subscriptions.
//
// Threads: routing, registrations from request sending, time-outs and the disconnect store run
// in the connection's thread; listenToPushEvent, renewSubscriptions and
// clearPendingResubscriptions may come from any thread. One mutex guards the tables; it is not
// held while modules handle a delivery, so a module may call back into the proxy from there.
class ClientDispatchProxy : public QObject
{
    Q_OBJECT

public:
    enum RegistrationType
    {
        RegisterRequest = 0,
        RegisterPush = 1
    };
    Q_ENUM(RegistrationType)

    // A new push-events client module that deletes itself after setDone(), or null when none
    // can be made (for example while the main connection is down).
    using PushClientFactory = std::function<PushEventsClient*()>;

    // factory must not be empty. client is not owned; routing stops when it goes.
    ClientDispatchProxy(const PushClientFactory& factory, Client* client);
    ~ClientDispatchProxy() override;

    // The same pair may be registered more than once and is then delivered to as often.
    void registerClientModule(ClientModule* module, const QString& id, RegistrationType type);
    // Removes module's routes for the request id; other modules' routes stay.
    void requestTimedOut(ClientModule* module, const QString& id);
    // Subscribes every stored push id that still has a listener, through one push-events client.
    void renewSubscriptions();
    // Forgets every route, subscription and stored resubscription.
    void clearPendingResubscriptions();

    // The modules routed for id, newest registration first.
    QList<ClientModule*> routesFor(const QString& id) const;
    bool isSubscribed(const QString& pushId) const;
    QSet<QString> pendingResubscriptions() const;

protected Q_SLOTS:
    void onDispatchDone(AppServer::ProtocolEvent* event, AppServer::DispatchResult* result);
    void onStreamHdr(AppServer::StreamProtocol* stream);
    void onStreamData(AppServer::StreamProtocol* stream, QByteArray data);
    void onStreamDone(AppServer::StreamProtocol* stream);

private:
    void forgetModule(ClientModule* module);
    // Calls call for each module routed for id: the routes are taken under the mutex, the calls
    // run without it.
    void deliver(const QString& id, const std::function<void(ClientModule*)>& call);
    void storeResubscriptions();
    void watchPushClient(PushEventsClient* pushClient, const QString& id);

    mutable QMutex m_proxyMutex;
    QMultiHash<QString, ClientModule*> m_routes;
    QMultiHash<ClientModule*, QString> m_moduleKeys;
    QSet<QString> m_subscribedPushIds;
    QSet<QString> m_pushIds; // every id registered as a push id
    PushClientFactory m_pushClientFactory;
    QSet<QString> m_pendingResubscriptions;
};

} // namespace AppServer
