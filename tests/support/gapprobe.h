#pragma once

// The largest gap between two ticks of a 10 ms timer of the calling thread while it runs: how
// long that thread's events waited at worst (a window's thread that stalls shows here).
// Header-only.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

class GapProbe
{
public:
    GapProbe()
    {
        m_clock.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_largest = std::max(m_largest, m_clock.restart()); });
        m_timer.start(10);
    }

    // Milliseconds.
    qint64 largest() const { return m_largest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_largest = 0;
};
