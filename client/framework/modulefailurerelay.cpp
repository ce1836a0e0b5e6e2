/*
 * Builds an object that turns a module's error and time-out signals into one signal with a plain
 * code.
 */
#include "modulefailurerelay.h"

#include "connection/clientmodule.h"
#include "framework/responsetext.h"
#include "protocol/dispatchresult.h"

ModuleFailureRelay* ModuleFailureRelay::attach(AppServer::ClientModule* module)
{
    if (!module)
        return nullptr;
    // Created without a parent, because moveToThread() does not move an object that has one.
    auto* relay = new ModuleFailureRelay;
    relay->moveToThread(module->thread());
    connect(
        module, &AppServer::ClientModule::sigError, relay,
        [relay](AppServer::DispatchResult* answer) {
            Q_EMIT relay->failed(answer ? static_cast<int>(answer->responseCode)
                                        : static_cast<int>(AppServer::DispatchResult::ExecError));
        },
        Qt::DirectConnection);
    connect(
        module, &AppServer::ClientModule::sigTimeout, relay, [relay] { Q_EMIT relay->failed(ResponseText::Timeout); },
        Qt::DirectConnection);
    // deleteLater() leaves the deletion to the thread's event loop, so the relay is not destroyed
    // inside the module's own signal.
    connect(module, &QObject::destroyed, relay, &QObject::deleteLater, Qt::DirectConnection);
    return relay;
}
