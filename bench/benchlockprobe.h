#pragma once

// For benchmarks that show how long a call holds the database lock; they link the server.
#include "db/database.h"

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <thread>

// Takes the database lock every 0.1 ms from a thread of its own and keeps the longest wait: the
// longest time for which anything else held the lock while it ran. It starts with the object;
// reset() starts a new longest wait, e.g. before each watched call.
class BenchLockProbe
{
public:
    BenchLockProbe()
        : m_thread([this] { run(); })
    {
    }
    ~BenchLockProbe()
    {
        m_stop = true;
        m_thread.join();
    }

    BenchLockProbe(const BenchLockProbe&) = delete;
    BenchLockProbe& operator=(const BenchLockProbe&) = delete;

    void reset() { m_longestNs = 0; }
    double longestMs() const { return m_longestNs / 1e6; }

    // Waits until the probe has taken the lock twice more, so that a wait which ended with the
    // caller's last hold is counted.
    void settle() const
    {
        const qint64 target = m_rounds + 2;
        while (m_rounds < target)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }

private:
    void run()
    {
        using Clock = std::chrono::steady_clock;
        while (!m_stop) {
            const Clock::time_point start = Clock::now();
            AppServer::Database::lock();
            const qint64 waited = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
            AppServer::Database::unlock();
            if (waited > m_longestNs)
                m_longestNs = waited;
            ++m_rounds;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }

    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_longestNs{0};
    std::atomic<qint64> m_rounds{0};
    std::thread m_thread;
};
