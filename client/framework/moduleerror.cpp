/*
 * Connects a module's error and time-out signals to one AsyncResult, which is touched only while
 * it exists and is unfinished.
 */
#include "framework/moduleerror.h"

#include "connection/clientmodule.h"
#include "protocol/dispatchresult.h"
#include "foundation/asyncresult.h"

#include <QPointer>

namespace ModuleError {

void forwardTo(AppServer::ClientModule* module, AsyncResult* result)
{
    const QPointer<AsyncResult> target(result);
    QObject::connect(
        module, &AppServer::ClientModule::sigError, result,
        [target](AppServer::DispatchResult* answer) {
            const int code = answer ? static_cast<int>(answer->responseCode) : -1;
            if (!target)
                return;
            QMetaObject::invokeMethod(
                target,
                [target, code] {
                    // Tested again because the result may be deleted or finished between the
                    // posting of this call and its run.
                    if (target && !target->isFinished())
                        target->setError(code);
                },
                Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    // Without a connection type, a time-out emitted in another thread is queued to the result's
    // thread, so no extra hop is needed.
    QObject::connect(module, &AppServer::ClientModule::sigTimeout, result, [target] {
        if (target && !target->isFinished())
            target->setError(-1);
    });
}

} // namespace ModuleError
