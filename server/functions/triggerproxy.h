#pragma once

#include <QMultiHash>
#include <QObject>
#include <QString>

#include <functional>

namespace AppServer {

class DispatchResult;
class ProtocolEvent;
class ServerFunction;
class ServerModule;

// Lets a server module hook the calls of any server function of its session: before-call
// handlers run just before the function's onDoStuff, after-call handlers once the function
// has produced its result and before the response is built. Handlers are keyed by
// "module:function" and run synchronously in the session thread, newest registration first.
// Nothing is ever removed. One proxy per session thread, which owns it.
class TriggerProxy : public QObject
{
    Q_OBJECT

public:
    using BeforeCallHandler = std::function<void(ProtocolEvent*)>;
    using AfterCallHandler = std::function<void(ProtocolEvent*, DispatchResult*)>;

    TriggerProxy();

    // "%1:%2" filled with module, then function (two successive arg() replacements).
    static QString makeSignature(const QString& module, const QString& function);
    // Empty when either is null; else the module's name() and the function's signature().
    static QString makeSignature(ServerModule* module, ServerFunction* function);

    // The handler runs before every later handler registered under the same signature. The
    // same handler registered twice runs twice. An empty callable is refused.
    void registerBeforeCallHandler(const QString& module, const QString& function,
                                   BeforeCallHandler handler);
    void registerAfterCallHandler(const QString& module, const QString& function,
                                  AfterCallHandler handler);

public Q_SLOTS:
    // Nothing happens when any argument is null. Handlers registered while a run is in
    // progress do not take part in that run.
    void onTriggerBeforeCall(AppServer::ServerModule* module, AppServer::ServerFunction* function,
                             AppServer::ProtocolEvent* event);
    void onTriggerAfterCall(AppServer::ServerModule* module, AppServer::ServerFunction* function,
                            AppServer::ProtocolEvent* event, AppServer::DispatchResult* result);

private:
    QMultiHash<QString, BeforeCallHandler> m_beforeCall;
    QMultiHash<QString, AfterCallHandler> m_afterCall;
};

} // namespace AppServer
