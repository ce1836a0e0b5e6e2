#include "relativetimetick.h"

#include "foundation/localclock.h"

RelativeTimeTick::RelativeTimeTick(QObject* parent)
    : QObject(parent)
{
    m_timer.setInterval(IntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &RelativeTimeTick::renew);
    m_timer.start();
    // Queued: the clock may be set on another thread, and the texts are renewed on this one.
    m_clockListener = LocalClock::addListener(
        [this] { QMetaObject::invokeMethod(this, &RelativeTimeTick::renew, Qt::QueuedConnection); });
}

RelativeTimeTick::~RelativeTimeTick()
{
    LocalClock::removeListener(m_clockListener);
}

void RelativeTimeTick::renew()
{
    ++m_tick;
    Q_EMIT tickChanged();
}
