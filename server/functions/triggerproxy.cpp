/*
 * Keeps callables under a "module:function" key and runs them before or after a server function
 * call. The register methods store handlers in one of two multi-hashes, and the trigger slots
 * build the same key from the live module and function objects to find them. Both sides must
 * therefore agree on the module's name() and the function's signature(), or the handler is never
 * found.
 */
#include "triggerproxy.h"

#include "serverfunction.h"
#include "servermodule.h"

#include <QDebug>

namespace AppServer {

TriggerProxy::TriggerProxy()
    : QObject(nullptr)
{
}

QString TriggerProxy::makeSignature(const QString& module, const QString& function)
{
    // The first arg() fills %1 and the second fills %2, so "Tasks" and "GetTask" give
    // "Tasks:GetTask".
    return QStringLiteral("%1:%2").arg(module).arg(function);
}

QString TriggerProxy::makeSignature(ServerModule* module, ServerFunction* function)
{
    if (!module || !function)
        return QString();
    return makeSignature(module->name(), function->signature());
}

void TriggerProxy::registerBeforeCallHandler(const QString& module, const QString& function,
                                             BeforeCallHandler handler)
{
    // An empty callable would throw std::bad_function_call in the middle of a request.
    if (!handler) {
        qDebug().noquote() << "FAIL Empty before-call handler refused"
                           << makeSignature(module, function) << Q_FUNC_INFO;
        return;
    }
    // QMultiHash::insert adds beside existing entries of the same key, so earlier handlers stay
    // registered.
    m_beforeCall.insert(makeSignature(module, function), std::move(handler));
}

void TriggerProxy::registerAfterCallHandler(const QString& module, const QString& function,
                                            AfterCallHandler handler)
{
    if (!handler) {
        qDebug().noquote() << "FAIL Empty after-call handler refused"
                           << makeSignature(module, function) << Q_FUNC_INFO;
        return;
    }
    m_afterCall.insert(makeSignature(module, function), std::move(handler));
}

void TriggerProxy::onTriggerBeforeCall(ServerModule* module, ServerFunction* function,
                                       ProtocolEvent* event)
{
    if (!module || !function || !event)
        return;
    // values() is a copy (newest first), so handlers may register further handlers safely.
    const QList<BeforeCallHandler> handlers = m_beforeCall.values(makeSignature(module, function));
    // The handlers share one event, so what one of them changes in it is visible to the older ones
    // that follow. An exception leaves the loop and skips the rest.
    for (const BeforeCallHandler& handler : handlers)
        handler(event);
}

void TriggerProxy::onTriggerAfterCall(ServerModule* module, ServerFunction* function,
                                      ProtocolEvent* event, DispatchResult* result)
{
    if (!module || !function || !event || !result)
        return;
    // This is a copy as well, so a registration made by a running handler changes m_afterCall but
    // not this list.
    const QList<AfterCallHandler> handlers = m_afterCall.values(makeSignature(module, function));
    for (const AfterCallHandler& handler : handlers)
        handler(event, result);
}

} // namespace AppServer
