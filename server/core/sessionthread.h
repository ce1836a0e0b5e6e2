#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QThread>

namespace AppServer {

class AuthModule;
class Dispatcher;
class ProtocolHub;
class PushProtocol;
class ServerModule;
class Session;
class SessionProxy;
class SessionThreadProxy;
class TriggerProxy;

// The thread of one server connection and owner of that connection's request pipeline.
//
// The listener creates one per accepted descriptor and starts it; run() then builds, in the new
// thread: the authentication module, the dispatcher, the protocol hub and its wiring, the
// trigger proxy, a fresh set of server modules from the server's application definition, and
// the Session that adopts the descriptor. Once the session is set up, a SessionThreadProxy
// relays its reports to the listener, and the event loop runs until the session disconnects
// (or fails to connect). At finished() the session and then the thread object are handed to
// deferred deletion; OpenSSL's state of the thread is released after the session's deletion,
// before QThread::wait() returns (TlsThreadState).
//
// The thread object lives in the listener's thread; everything run() creates lives in the new
// thread. Without a listener (default constructor) the building steps may be used on the
// caller's thread, as in-process tests do.
class SessionThread : public QThread
{
    Q_OBJECT

public:
    SessionThread();
    // A TLS connection on an accepted TCP descriptor.
    SessionThread(SessionProxy* proxy, qintptr descriptor);
    // A connection on an accepted local-socket descriptor.
    SessionThread(SessionProxy* proxy, quintptr descriptor);
    // Destroys the signal proxy, the trigger proxy, the authentication module, the dispatcher,
    // the protocol hub and every module ever registered; never the session. Only after the
    // thread has finished (or was never started).
    ~SessionThread() override;

    // Each creates its object once; later calls keep the existing one.
    void initAuth();
    void initDispatcher();
    // The hub, wired directly: hub -> authentication module -> hub, hub -> dispatcher -> hub.
    // Creates the authentication module and the dispatcher first when they are missing.
    void initProtocolHub();
    void initTriggerProxy();
    // Registers a fresh set of modules of the server's application definition, in its order;
    // none without a listener, server or application.
    void initModules();

    // Takes ownership of module: init(this), files it with the dispatcher under qint32(id()) (a
    // later module of the same id takes the slot; the earlier stays owned), records it with the
    // ModulePropMapper, connects its sigProcessed to the dispatcher, its trigger signals to the
    // trigger proxy and its pushes to the session (direct, once per module), then lets it
    // register its trigger and serialization handlers. Creates the dispatcher and trigger proxy first when they are missing. Call
    // only before the connection delivers requests: the table is read without a lock.
    void registerModule(ServerModule* module);
    // The module filed under id, or null. Any thread once the session is listed.
    ServerModule* moduleById(int id) const;

    Dispatcher* dispatcher() const { return m_dispatcher; }
    TriggerProxy* triggerProxy() const { return m_triggerProxy; }
    AuthModule* authModule() const { return m_authModule; }
    ProtocolHub* protocolHub() const { return m_protocolHub; }
    // Null until run() has set the session up; null again after a failed set-up.
    Session* session() const { return m_session; }
    // Null for a thread made without a listener, or once the listener is gone.
    SessionProxy* sessionProxy() const;
    SessionThreadProxy* signalProxy() const { return m_signalProxy; }

protected:
    void run() override;

private:
    void watchFinish();
    // A push of a registered module: to the session, or deleted while there is none.
    void sendModulePush(AppServer::PushProtocol* push, int scope);

    Session* m_session = nullptr;
    QPointer<SessionProxy> m_sessionProxy;
    qintptr m_tlsDescriptor = 0;
    quintptr m_localDescriptor = 0;
    AuthModule* m_authModule = nullptr;
    Dispatcher* m_dispatcher = nullptr;
    ProtocolHub* m_protocolHub = nullptr;
    SessionThreadProxy* m_signalProxy = nullptr;
    TriggerProxy* m_triggerProxy = nullptr;
    // Every module registered, including those whose slot a later one took.
    QList<ServerModule*> m_ownedModules;
};

} // namespace AppServer
