/*
 * Counts holds, so that the first one starts the timer and the last release stops it; a surplus
 * release changes nothing.
 */
#include "clocktick.h"

#include <QTimerEvent>

ClockTick* ClockTick::instance()
{
    static ClockTick tick;
    return &tick;
}

void ClockTick::hold()
{
    if (m_holds++ == 0)
        m_timer.start(IntervalMs, Qt::PreciseTimer, this);
}

void ClockTick::release()
{
    if (m_holds > 0 && --m_holds == 0)
        m_timer.stop();
}

void ClockTick::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timer.timerId())
        Q_EMIT tick();
}
