#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>

// Runs the event loop until *counter reaches target. One loop and one watchdog serve every wait,
// so the timed loop does not pay for building them; a stuck exchange ends the wait after
// limitMs instead of hanging the run.
class BenchWaiter
{
public:
    explicit BenchWaiter(int limitMs = 10000)
        : m_limitMs(limitMs)
    {
        m_watchdog.setSingleShot(true);
        QObject::connect(&m_watchdog, &QTimer::timeout, &m_loop, [this]() {
            m_timedOut = true;
            m_loop.quit();
        });
    }

    void notify() { m_loop.quit(); }

    // False when the limit passed first.
    bool waitFor(const int* counter, int target)
    {
        m_watchdog.start(m_limitMs);
        while (*counter < target && !m_timedOut)
            m_loop.exec();
        m_watchdog.stop();
        return !m_timedOut;
    }

private:
    QEventLoop m_loop;
    QTimer m_watchdog;
    int m_limitMs;
    bool m_timedOut = false;
};
