#pragma once

#include <QObject>

namespace AppServer {

class DispatchResult;
class ProtocolEvent;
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
};

} // namespace AppServer
