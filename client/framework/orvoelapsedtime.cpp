/*
 * Uses the validity of one QElapsedTimer as the running state, so stopping discards the measured
 * time.
 */
#include "orvoelapsedtime.h"

OrvoElapsedTime::OrvoElapsedTime(QObject* parent)
    : QObject(parent)
{
}

void OrvoElapsedTime::start()
{
    m_timer.start();
}

void OrvoElapsedTime::stop()
{
    m_timer.invalidate();
}

qlonglong OrvoElapsedTime::elapsedMs() const
{
    return m_timer.isValid() ? m_timer.elapsed() : 0;
}
