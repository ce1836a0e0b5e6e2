/*
 * Counts failed checks in two hash tables, one by address and one by user, and turns the counts
 * into a wait. A caller asks delayMs first, does the sleeping itself, and calls recordFailure only
 * after a refusal; asking changes no counter. Both read through current(), which treats a counter
 * whose window has ended as a fresh one, so no timer is needed to expire entries.
 */
#include "auththrottle.h"

#include <QElapsedTimer>
#include <QMutexLocker>

namespace AppServer {

namespace {

qint64 steadyMs()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return timer.elapsed();
}

} // namespace

AuthThrottle* AuthThrottle::instance()
{
    static AuthThrottle throttle;
    return &throttle;
}

AuthThrottle::AuthThrottle()
    : m_clock(&steadyMs)
{
}

void AuthThrottle::setClock(Clock clock)
{
    QMutexLocker locker(&m_mutex);
    m_clock = clock ? std::move(clock) : Clock(&steadyMs);
}

void AuthThrottle::clear()
{
    QMutexLocker locker(&m_mutex);
    m_byAddress.clear();
    m_byUser.clear();
}

int AuthThrottle::delayFor(const Counter& counter)
{
    // With 10 free failures, the 11th gives beyond 1 and 250 << 0 = 250 ms; the 15th gives beyond
    // 5 and 250 << 4 = 4000 ms.
    const int beyond = counter.failures - FreeFailures;
    if (beyond <= 0)
        return 0;
    // 250, 500, 1000, ... without overflowing for long runs of failures.
    return beyond > 5 ? MaxDelayMs : qMin(MaxDelayMs, FirstDelayMs << (beyond - 1));
}

AuthThrottle::Counter AuthThrottle::current(const QHash<QString, Counter>& table, const QString& key,
                                            qint64 now) const
{
    const Counter counter = table.value(key);
    return now - counter.windowStart < WindowMs ? counter : Counter{now, 0};
}

int AuthThrottle::delayMs(const QString& address, const QString& user)
{
    QMutexLocker locker(&m_mutex);
    // The clock runs with the mutex held, and the mutex is not recursive, so a replacement clock
    // must not call back into this object.
    const qint64 now = m_clock();
    return qMax(delayFor(current(m_byAddress, address, now)), delayFor(current(m_byUser, user, now)));
}

bool AuthThrottle::recordFailure(const QString& address, const QString& user)
{
    QMutexLocker locker(&m_mutex);
    const qint64 now = m_clock();
    count(m_byUser, user, now);
    return count(m_byAddress, address, now);
}

bool AuthThrottle::count(QHash<QString, Counter>& table, const QString& key, qint64 now)
{
    // Only a new key makes the table grow, so a key already counted does not trigger pruning.
    if (table.size() >= MaxKeys && !table.contains(key))
        prune(table, now);
    Counter counter = current(table, key, now);
    ++counter.failures;
    table.insert(key, counter);
    return counter.failures == 1;
}

void AuthThrottle::prune(QHash<QString, Counter>& table, qint64 now)
{
    for (auto it = table.begin(); it != table.end();) {
        if (now - it->windowStart >= WindowMs)
            it = table.erase(it);
        else
            ++it;
    }
    // Every entry still counts: a flood of names must not grow the table without end.
    if (table.size() >= MaxKeys)
        table.clear();
}

} // namespace AppServer
