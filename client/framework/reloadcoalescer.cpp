/*
 * Runs one reload at a time and remembers at most one more: request() starts or queues, and
 * finish() starts the queued one, with m_running and m_waiting holding that state.
 */
#include "reloadcoalescer.h"

#include "foundation/asyncresult.h"
#include "foundation/busyobject.h"

ReloadCoalescer::ReloadCoalescer(Reload reload, BusyObject* busy, QObject* parent)
    : QObject(parent)
    , m_reload(std::move(reload))
    , m_busy(busy)
{
}

void ReloadCoalescer::request()
{
    if (!isRunning()) {
        start();
        return;
    }
    if (m_waiting)
        return;
    m_waiting = new QObject(this);
    if (m_busy)
        m_busy->busyDuringObjectLifetime(m_waiting);
}

void ReloadCoalescer::start()
{
    AsyncResult* result = m_reload();
    if (!result || result->isFinished())
        return;
    m_running = result;
    connect(result, &AsyncResult::finished, this, [this, result] { finish(result); });
    connect(result, &QObject::destroyed, this, [this, result] { finish(result); });
}

void ReloadCoalescer::finish(const AsyncResult* result)
{
    // A result that finishes and is later destroyed gets here twice; the second call no longer
    // matches m_running and must not start another reload.
    if (result != m_running)
        return;
    m_running = nullptr;
    if (!m_waiting)
        return;
    // The next reload makes the busy object busy before the waiting one lets it go.
    QObject* waited = m_waiting;
    m_waiting = nullptr;
    start();
    delete waited;
}
