/*
 * Ties a module's failure signal and its destruction to an AsyncResult through connections that
 * have the result as their context, so they end when the result is destroyed first.
 */
#include "requestoutcome.h"

#include "foundation/asyncresult.h"
#include "framework/modulefailurerelay.h"
#include "framework/responsetext.h"

#include <QPointer>

#include <memory>

void RequestOutcome::failOnRefusal(AppServer::ClientModule* module, AsyncResult* result, bool finishWithModule)
{
    // The refusal's code comes through the relay, read while the module's answer still lives.
    QObject::connect(ModuleFailureRelay::attach(module), &ModuleFailureRelay::failed, result, [result](int code) {
        // The first ending counts: a failure reported after the result has finished must not
        // overwrite its outcome.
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

void RequestOutcome::recordFailures(AppServer::ClientModule* module, AsyncResult* result)
{
    QObject::connect(ModuleFailureRelay::attach(module), &ModuleFailureRelay::failed, result,
                     [result](int code) { result->setError(code); });
}

std::function<void()> RequestOutcome::awaitConfirmations(AppServer::ClientModule* module, AsyncResult* stage,
                                                         int expected)
{
    // Shared by the returned function and the handler below, as both outlive this call.
    auto confirmed = std::make_shared<int>(0);
    recordFailures(module, stage);
    QObject::connect(module, &QObject::destroyed, stage, [stage, confirmed, expected] {
        // A recorded failure outranks the count. With none recorded, 2 confirmations of 3 expected
        // end as Timeout, and 3 as success.
        if (!stage->error().isValid()) {
            if (*confirmed >= expected)
                stage->setSuccess();
            else
                stage->setError(ResponseText::Timeout);
        }
        stage->setFinished();
    });
    return [confirmed] { ++*confirmed; };
}
