#include "clocktick.h"

#include "foundation/localclock.h"

ClockTick::ClockTick(QObject* parent)
    : QObject(parent)
{
    m_timer.setInterval(IntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &ClockTick::renew);
    m_timer.start();
    // Queued: the clock may be set on another thread, and the texts are renewed on this one.
    m_clockListener = LocalClock::addListener(
        [this] { QMetaObject::invokeMethod(this, &ClockTick::renew, Qt::QueuedConnection); });
}

ClockTick::~ClockTick()
{
    LocalClock::removeListener(m_clockListener);
}

void ClockTick::renew()
{
    ++m_tick;
    Q_EMIT tickChanged();
}
