#pragma once

// How an AsyncResult ended, waited for in the test's event loop. Header-only.

#include "foundation/asyncresult.h"

#include <QObject>
#include <QTest>
#include <QVariant>

struct AsyncOutcome
{
    bool finished = false;
    bool success = false;
    QVariant error;
    QVariant result;
};

// Waits up to timeoutMs for result to finish. finished stays false on a time-out, which the
// caller checks; the result deletes itself once finished, so it is read only here.
inline AsyncOutcome outcomeOf(AsyncResult* result, int timeoutMs = 10000)
{
    AsyncOutcome outcome;
    QObject context;
    QObject::connect(result, &AsyncResult::finished, &context, [&outcome, result] {
        outcome.finished = true;
        outcome.success = result->isSuccess();
        outcome.error = result->error();
        outcome.result = result->result();
    });
    static_cast<void>(QTest::qWaitFor([&outcome] { return outcome.finished; }, timeoutMs));
    return outcome;
}
