#pragma once

#include <QHash>
#include <QList>
#include <QThread>

namespace AppServer {

class Dispatcher;
class ServerModule;
class TriggerProxy;

// The thread of one server connection and owner of that connection's request pipeline.
//
// So far it holds the dispatcher, the trigger proxy and the module table, and registers
// modules; it can be used without being started, on the caller's thread. Still to come: the
// constructors for a TLS or local-socket descriptor, run() building the whole pipeline in the
// new thread (authentication module, protocol hub and its wiring, modules from the
// application definition, the session and the signal proxy to the listener), and the
// accessors for session, listener, signal proxy and protocol hub.
class SessionThread : public QThread
{
    Q_OBJECT

public:
    SessionThread();
    // Destroys the trigger proxy, the dispatcher and every module ever registered.
    ~SessionThread() override;

    // Create the thread's dispatcher and its empty trigger proxy, once each; later calls
    // keep the existing object, which the registered modules are wired to.
    void initDispatcher();
    void initTriggerProxy();

    // Takes ownership of module: init(this), files it under qint32(id()) (a later module of
    // the same id takes the slot; the earlier stays owned), records it with the
    // ModulePropMapper, connects its sigProcessed to the dispatcher and its trigger signals to
    // the trigger proxy (direct, once per module), then lets it register its trigger and serialization
    // handlers. Creates the dispatcher and trigger proxy first when they are missing. Call
    // only before the connection delivers requests: the table is read without a lock.
    void registerModule(ServerModule* module);
    // The module filed under id, or null.
    ServerModule* moduleById(int id) const;

    Dispatcher* dispatcher() const { return m_dispatcher; }
    TriggerProxy* triggerProxy() const { return m_triggerProxy; }

private:
    Dispatcher* m_dispatcher = nullptr;
    TriggerProxy* m_triggerProxy = nullptr;
    QHash<qint32, ServerModule*> m_modules;
    // Every module registered, including those whose slot a later one took.
    QList<ServerModule*> m_ownedModules;
};

} // namespace AppServer
