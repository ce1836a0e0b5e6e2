#include "requestoutcome.h"

#include "connection/clientmodule.h"
#include "foundation/asyncresult.h"
#include "framework/responsetext.h"
#include "protocol/dispatchresult.h"

void RequestOutcome::failOnRefusal(AppServer::ClientModule* module, AsyncResult* result)
{
    QObject::connect(module, &AppServer::ClientModule::sigError, result, [result](AppServer::DispatchResult* answer) {
        if (answer)
            result->setError(static_cast<int>(answer->responseCode));
        result->setFinished();
    });
    QObject::connect(module, &AppServer::ClientModule::sigTimeout, result, [result] {
        result->setError(ResponseText::Timeout);
        result->setFinished();
    });
    QObject::connect(module, &QObject::destroyed, result, [result] {
        if (!result->isFinished())
            result->setFinished();
    });
}
