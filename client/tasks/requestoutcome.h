#pragma once

#include "connection/clientmodule.h"
#include "foundation/asyncresult.h"

#include <QObject>

// Finishes result without success when the module's request is refused or times out, and, with
// withModule, when the module ends before the result finished (a dropped connection reports
// nothing else), so that nothing waits on the result for ever. The caller connects the success
// path itself, before sending. The refusal's DispatchResult is not read: it lives only during
// the emission, in the module's thread.
inline void failResultOnModuleError(AppServer::ClientModule* module, AsyncResult* result, bool withModule = true)
{
    QObject::connect(module, &AppServer::ClientModule::sigError, result, [result] { result->setFinished(); });
    QObject::connect(module, &AppServer::ClientModule::sigTimeout, result, [result] { result->setFinished(); });
    if (!withModule)
        return;
    QObject::connect(module, &QObject::destroyed, result, [result] {
        if (!result->isFinished())
            result->setFinished();
    });
}
