#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

#include <functional>

namespace AppServer {

// Slows password guessing without answering it: failed checks are counted per peer address
// and per user name in a window; past FreeFailures in the window, every further check for that
// address or name waits, starting at FirstDelayMs and doubling up to MaxDelayMs. A session
// waits in its own thread, so others are not held up. Nothing secret is kept: addresses and
// user names only.
//
// Threads: any; one mutex guards the counters. The tables are bounded: past MaxKeys entries,
// those whose window has ended are dropped, and if that is not enough, all of them.
class AuthThrottle
{
public:
    static constexpr int FreeFailures = 10;
    static constexpr int WindowMs = 60 * 1000;
    static constexpr int FirstDelayMs = 250;
    static constexpr int MaxDelayMs = 4000;
    static constexpr int MaxKeys = 10000;

    // Milliseconds since some fixed point.
    using Clock = std::function<qint64()>;

    static AuthThrottle* instance();

    // The wait before the next check of address or user: 0 while both stay within FreeFailures
    // in their windows, else the longer of the two waits.
    int delayMs(const QString& address, const QString& user);
    // Counts a failed check of both. True when it is the first failure of address in its
    // present window: the caller logs it then, and not again until the window ends.
    bool recordFailure(const QString& address, const QString& user);

    // Forgets all counters (tests, or an operator's reset).
    void clear();
    // Replaces the clock (tests); a null clock restores the steady one.
    void setClock(Clock clock);

private:
    struct Counter
    {
        qint64 windowStart = 0;
        int failures = 0;
    };

    AuthThrottle();
    Q_DISABLE_COPY(AuthThrottle)

    static int delayFor(const Counter& counter);
    void prune(QHash<QString, Counter>& table, qint64 now);
    Counter current(const QHash<QString, Counter>& table, const QString& key, qint64 now) const;
    bool count(QHash<QString, Counter>& table, const QString& key, qint64 now);

    QMutex m_mutex;
    Clock m_clock;
    QHash<QString, Counter> m_byAddress;
    QHash<QString, Counter> m_byUser;
};

} // namespace AppServer
