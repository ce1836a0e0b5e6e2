#include "asyncresult.h"

#include <QPointer>

AsyncResult::AsyncResult(QObject* parent)
    : QObject(parent)
{
    connect(this, &AsyncResult::finished, this, &QObject::deleteLater, Qt::QueuedConnection);
}

// An invalid variant converts to an undefined JSON value; a value never set reads as null.
static QJsonValue toJson(const QVariant& value)
{
    return value.isValid() ? value.toJsonValue() : QJsonValue();
}

QJsonValue AsyncResult::jsonResult() const
{
    return toJson(m_result);
}

QJsonValue AsyncResult::jsonError() const
{
    return toJson(m_error);
}

void AsyncResult::setResult(const QVariant& value)
{
    if (!m_result.isNull())
        return;
    m_result = value;
    Q_EMIT jsonResultChanged();
}

void AsyncResult::setJsonResult(const QJsonValue& value)
{
    setResult(QVariant::fromValue(value));
}

void AsyncResult::setError(const QVariant& value)
{
    if (!m_error.isNull())
        return;
    m_error = value;
    Q_EMIT jsonErrorChanged();
}

void AsyncResult::setJsonError(const QJsonValue& value)
{
    setError(QVariant::fromValue(value));
}

void AsyncResult::setSuccess()
{
    if (m_success)
        return;
    m_success = true;
    Q_EMIT successChanged();
}

void AsyncResult::setFinished()
{
    if (m_finished)
        return;
    m_finished = true;
    // Announced before the emission is posted: a producer on another thread must not touch the
    // object after posting, since its own thread may deliver finished() and delete it at once.
    Q_EMIT finishedChanged();
    // The owner may delete the object before the queued emission runs; the guard keeps the
    // functor from touching it then.
    QPointer<AsyncResult> guard(this);
    QMetaObject::invokeMethod(
        this,
        [guard]() {
            if (guard)
                Q_EMIT guard->finished();
        },
        Qt::QueuedConnection);
}
