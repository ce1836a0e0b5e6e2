/*
 * Routes an incoming event to the function filed under the requested name and passes the result
 * back out as a signal. Control enters at onProcess, goes through call into the function's
 * onDoStuff, and returns through that function's sigDone, so an answer may arrive before or after
 * call returns. Results made here for unroutable events take a shortcut past the function but
 * still end in sigProcessed.
 */
#include "servermodule.h"

#include "serverfunction.h"
#include "protocol/dispatchresult.h"
#include "protocol/modulepropmapper.h"
#include "protocol/protocolevent.h"
#include "protocol/pushprotocol.h"
#include "protocol/requestevent.h"

#include <QMetaMethod>

namespace AppServer {

ServerModule::ServerModule()
    : QObject(nullptr)
{
}

void ServerModule::init(SessionThread* thread)
{
    setSessionThread(thread);
    createFunctions();
}

void ServerModule::setSessionThread(SessionThread* thread)
{
    m_thread = thread;
    m_id = 0;
}

quint32 ServerModule::id() const
{
    if (m_id == 0) {
        // Spelled out rather than calling qHash: the value must not follow Qt's hash seeding.
        quint32 hash = 0;
        // The sum wraps modulo 2^32. For a name "ab": 31 * 0 + 97 = 97, then 31 * 97 + 98 = 3105.
        for (const QChar c : name())
            hash = 31u * hash + c.unicode();
        m_id = hash;
    }
    return m_id;
}

int ServerModule::registeredId() const
{
    return ModulePropMapper::instance()->idFromName(name());
}

void ServerModule::registerFunction(ServerFunction* function)
{
    if (!function)
        return;
    function->setParent(this);
    function->registerPushAuthenticators();
    // A replaced function stays a child of this module and keeps its connections; it just can't be
    // reached by name any more.
    m_functions.insert(function->signature(), function);
    connect(function, &ServerFunction::sigDone, this, &ServerModule::onFinishProcess,
            Qt::UniqueConnection);
    connect(this, &ServerModule::sigSendError, function, &ServerFunction::onSendError,
            Qt::UniqueConnection);
}

void ServerModule::processRequest(RequestEvent* event)
{
    if (!event)
        return;
    call(event->target().functionName, event);
}

void ServerModule::call(const QString& functionName, ProtocolEvent* event)
{
    ServerFunction* function = m_functions.value(functionName, nullptr);
    if (!function) {
        auto* result = new DispatchResult(event, DispatchResult::UnknownFunction);
        result->message = tr("Function '%1' not found!").arg(functionName);
        finishWithoutFunction(event, result);
        return;
    }
    // Reset before the triggers, so an error state set while they run is still visible to
    // onDoStuff.
    function->resetErrorState();
    Q_EMIT triggerBeforeCall(this, function, event);
    // A function that answers synchronously has already passed through onFinishProcess when this
    // returns, so event must not be used afterwards.
    function->onDoStuff(event);
}

void ServerModule::registerTriggerHandlers(TriggerProxy* proxy)
{
    Q_UNUSED(proxy)
}

void ServerModule::registerSerializationHandlers()
{
}

void ServerModule::onProcess(ProtocolEvent* event)
{
    if (auto* request = qobject_cast<RequestEvent*>(event)) {
        processRequest(request);
        return;
    }
    auto* result = new DispatchResult(event, DispatchResult::ProtocolNotHandled);
    result->message = tr("Request type unknown");
    finishWithoutFunction(event, result);
}

void ServerModule::onFinishProcess(ProtocolEvent* event, DispatchResult* result)
{
    // sender() is only valid while a signal invokes this slot; a direct call would report a null
    // function.
    Q_EMIT triggerAfterCall(this, qobject_cast<ServerFunction*>(sender()), event, result);
    Q_EMIT sigProcessed(event, result);
}

void ServerModule::finishWithoutFunction(ProtocolEvent* event, DispatchResult* result)
{
    // No function took part, so no after-call handler may run for this result.
    Q_EMIT triggerAfterCall(this, nullptr, event, result);
    Q_EMIT sigProcessed(event, result);
}

void ServerModule::handOverPush(PushProtocol* push, int scope)
{
    // Emitting with no receiver would leak the push, since nobody would take ownership.
    if (isSignalConnected(QMetaMethod::fromSignal(&ServerModule::sigPush)))
        Q_EMIT sigPush(push, scope);
    else
        delete push;
}

} // namespace AppServer
