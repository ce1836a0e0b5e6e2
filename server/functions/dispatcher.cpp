#include "dispatcher.h"

#include "servermodule.h"
#include "protocol/authtoken.h"
#include "protocol/dispatchresult.h"
#include "protocol/protocolevent.h"
#include "protocol/requestevent.h"

namespace AppServer {

namespace {

// Requests of a user without the "login" right are refused; asking who one is
// ("UserServer"/"UserExists") stays open, so that a client can tell its user why.
bool admitted(ProtocolEvent* event, const AuthToken* token)
{
    if (!token->isLoginRefused() || !qobject_cast<RequestEvent*>(event))
        return true;
    return token->moduleName() == QLatin1String("UserServer") && token->functionName() == QLatin1String("UserExists");
}

} // namespace

Dispatcher::Dispatcher(SessionThread* thread)
    : QObject(nullptr)
    , m_thread(thread)
{
}

void Dispatcher::addModule(ServerModule* module)
{
    if (module)
        m_modules.insert(qint32(module->id()), module);
}

void Dispatcher::onDispatch(ProtocolEvent* event)
{
    if (!event)
        return;
    AuthToken* token = event->authToken();
    if (token && !admitted(event, token)) {
        auto* result = new DispatchResult(event, DispatchResult::AccessDenied);
        result->message = tr("No login right");
        Q_EMIT sigDispatched(event, result);
        return;
    }
    const int id = token ? token->moduleId() : 0;
    // 0 stands for a module name that was never registered; no module is filed under it.
    ServerModule* module = id != 0 ? moduleById(id) : nullptr;
    if (module) {
        module->onProcess(event);
        return;
    }
    auto* result = new DispatchResult(event, DispatchResult::ErrModuleNotFound);
    result->message = tr("Module '%1' not found").arg(token ? token->moduleName() : QString());
    Q_EMIT sigDispatched(event, result);
}

void Dispatcher::onDispatchDone(ProtocolEvent* event, DispatchResult* result)
{
    Q_EMIT sigDispatched(event, result);
}

} // namespace AppServer
