#include "asyncsemantics.h"

#include "foundation/asyncresult.h"

#include <QQmlEngine>
#include <QTimer>

namespace {

// Returned to QML without a parent, a result would become the engine's, and a collection
// could delete a delay that a script is still waiting for.
AsyncResult* keptByItself(AsyncResult* result)
{
    QQmlEngine::setObjectOwnership(result, QQmlEngine::CppOwnership);
    return result;
}

} // namespace

AsyncSemantics::AsyncSemantics() = default;

AsyncSemantics* AsyncSemantics::instance()
{
    static AsyncSemantics semantics;
    return &semantics;
}

AsyncResult* AsyncSemantics::makeAsyncResult()
{
    return keptByItself(new AsyncResult);
}

AsyncResult* AsyncSemantics::makeDelay(int msec)
{
    auto* result = new AsyncResult;
    auto* timer = new QTimer(result);
    QObject::connect(timer, &QTimer::timeout, result, [result] {
        result->setSuccess();
        result->setFinished();
    });
    timer->setSingleShot(true);
    timer->start(msec);
    return keptByItself(result);
}
