#include "requestoutcome.h"

#include "foundation/asyncresult.h"
#include "framework/modulefailurerelay.h"

#include <QPointer>

void RequestOutcome::failOnRefusal(AppServer::ClientModule* module, AsyncResult* result, bool finishWithModule)
{
    // The refusal's code comes through the relay, read while the module's answer still lives.
    QObject::connect(ModuleFailureRelay::attach(module), &ModuleFailureRelay::failed, result, [result](int code) {
        if (result->isFinished())
            return;
        result->setError(code);
        result->setFinished();
    });
    if (!finishWithModule)
        return;
    QObject::connect(module, &QObject::destroyed, result, [result] {
        if (!result->isFinished())
            result->setFinished();
    });
}
