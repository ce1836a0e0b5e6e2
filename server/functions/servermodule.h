#pragma once

#include <QHash>
#include <QObject>
#include <QString>

namespace AppServer {

class DispatchResult;
class ProtocolEvent;
class PushProtocol;
class RequestEvent;
class ServerFunction;
class SessionThread;
class TriggerProxy;

// Base of every server-side module ("TaskServer", "pushEvents", ...): owns the domain's server
// functions and routes each request of its session to the function the request names. Every
// session thread creates and registers its own set of modules, so a module serves exactly one
// connection and is used only from that connection's thread.
//
// Order of one request: before-call triggers (newest first) -> the function's onDoStuff ->
// its sigDone -> after-call triggers (newest first) -> sigProcessed.
class ServerModule : public QObject
{
    Q_OBJECT

public:
    ServerModule();

    // Binds the module to the thread, forgets the cached id and creates the functions. Called
    // once, by SessionThread::registerModule.
    void init(SessionThread* thread);
    // Binds without creating functions.
    void setSessionThread(SessionThread* thread);
    SessionThread* server() const { return m_thread; }

    // The module id: the 31-multiplier hash of name() over its UTF-16 code units, unsigned
    // 32-bit, from 0 (Qt 5's qHash(name, 0)). Computed on first use and cached; a result of
    // 0 is computed again next time. Not locked: first called during registration, before
    // another thread can see the module.
    quint32 id() const;
    // The module's number in the process-wide name registry
    // (ModulePropMapper::idFromName(name())); 0 until a session registered it.
    virtual int registeredId() const;

    // Takes ownership, calls its registerPushAuthenticators() and files it under its
    // signature(), replacing the entry (not the object) of an earlier function of that name.
    // Registering the same function twice does not connect it twice.
    void registerFunction(ServerFunction* function);
    // call() with the function name of the request's target.
    void processRequest(RequestEvent* event);
    // Runs the function filed under exactly that name (case matters); an unknown name is
    // answered at once with UnknownFunction.
    void call(const QString& functionName, ProtocolEvent* event);

    virtual void createFunctions() = 0;
    // The name clients put in the module field of a request's target.
    virtual QString name() const = 0;
    // Registers this module's before/after-call handlers; the base registers none.
    virtual void registerTriggerHandlers(TriggerProxy* proxy);
    // Registers the module's export/import handlers; the base registers none.
    virtual void registerSerializationHandlers();

    // A push of one of the module's functions, whose own sigPush nobody takes: goes out as
    // sigPush to whoever carries the module's pushes (its session thread); without anyone it
    // is deleted. Takes the push over.
    void handOverPush(AppServer::PushProtocol* push, int scope);

public Q_SLOTS:
    // The dispatcher's entry: a request goes to processRequest; any other event is answered
    // with ProtocolNotHandled.
    virtual void onProcess(AppServer::ProtocolEvent* event);
    // Connected to every function's sigDone: after-call triggers, then sigProcessed.
    void onFinishProcess(AppServer::ProtocolEvent* event, AppServer::DispatchResult* result);

Q_SIGNALS:
    void sigProcessed(AppServer::ProtocolEvent* event, AppServer::DispatchResult* result);
    void triggerBeforeCall(AppServer::ServerModule* module, AppServer::ServerFunction* function,
                           AppServer::ProtocolEvent* event);
    // function is null for results the module makes itself; the trigger proxy ignores those.
    void triggerAfterCall(AppServer::ServerModule* module, AppServer::ServerFunction* function,
                          AppServer::ProtocolEvent* event, AppServer::DispatchResult* result);
    // Connected to every function's onSendError().
    void sigSendError();
    // See handOverPush(); scope is a Session::PushScope. The receiver takes the push over.
    void sigPush(AppServer::PushProtocol* push, int scope);

private:
    void finishWithoutFunction(ProtocolEvent* event, DispatchResult* result);

    SessionThread* m_thread = nullptr;
    mutable quint32 m_id = 0;
    QHash<QString, ServerFunction*> m_functions;
};

} // namespace AppServer
