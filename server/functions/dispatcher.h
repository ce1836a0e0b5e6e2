#pragma once

#include <QHash>
#include <QObject>

namespace AppServer {

class DispatchResult;
class ProtocolEvent;
class ServerModule;
class SessionThread;

// Hands each authenticated event of one session thread to the server module its request
// names, and passes every result on as sigDispatched. Lives in its session thread, which
// owns it.
class Dispatcher : public QObject
{
    Q_OBJECT

public:
    explicit Dispatcher(SessionThread* thread);

    SessionThread* server() const { return m_thread; }

    // Files module under its id (a later module of the same id takes its place); not owned.
    void addModule(ServerModule* module);
    // Null for an id under which no module is filed.
    ServerModule* moduleById(int id) const { return m_modules.value(id, nullptr); }

public Q_SLOTS:
    // Finds the module by the event token's module id and calls its onProcess; the module
    // answers later through onDispatchDone. Without such a module sigDispatched carries an
    // ErrModuleNotFound result at once; a request of a user without the "login" right an
    // AccessDenied one (only "UserServer"/"UserExists" passes).
    void onDispatch(AppServer::ProtocolEvent* event);
    // Connected to every registered module's sigProcessed; re-emits as sigDispatched.
    void onDispatchDone(AppServer::ProtocolEvent* event, AppServer::DispatchResult* result);

Q_SIGNALS:
    void sigDispatched(AppServer::ProtocolEvent* event, AppServer::DispatchResult* result);

private:
    SessionThread* m_thread = nullptr;
    QHash<qint32, ServerModule*> m_modules;
};

} // namespace AppServer
