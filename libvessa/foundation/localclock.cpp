/*
 * Answers the current time from a fixed time if one is set, else from the system clock. The fixed
 * time and the listener table are function-local statics, built on first use, with a mutex each.
 * setNow() releases the clock's mutex before it runs the listeners, so they can call now().
 */
#include "localclock.h"

#include <QMap>
#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex& clockMutex()
{
    static QMutex mutex;
    return mutex;
}

// Invalid while the system clock is used.
QDateTime& setTime()
{
    static QDateTime time;
    return time;
}

struct Listeners
{
    // Held while the listeners run, so that one removed is not called afterwards.
    QMutex mutex;
    // Ordered by id, so listeners run in the order they were added.
    QMap<int, std::function<void()>> byId;
    int lastId = 0;
};

Listeners& listeners()
{
    static Listeners all;
    return all;
}

} // namespace

QDateTime LocalClock::now()
{
    {
        QMutexLocker locker(&clockMutex());
        if (setTime().isValid())
            return setTime().toLocalTime();
    }
    return QDateTime::currentDateTime();
}

QDate LocalClock::today()
{
    return now().date();
}

QDateTime LocalClock::nowUtc()
{
    return now().toUTC();
}

void LocalClock::setNow(const QDateTime& time)
{
    {
        QMutexLocker locker(&clockMutex());
        setTime() = time.isValid() ? time : QDateTime();
    }
    Listeners& all = listeners();
    // This mutex is not recursive, so a listener must not add or remove listeners.
    QMutexLocker locker(&all.mutex);
    for (const std::function<void()>& listener : qAsConst(all.byId))
        listener();
}

void LocalClock::reset()
{
    setNow(QDateTime());
}

int LocalClock::addListener(std::function<void()> listener)
{
    Listeners& all = listeners();
    QMutexLocker locker(&all.mutex);
    const int id = ++all.lastId;
    all.byId.insert(id, std::move(listener));
    return id;
}

void LocalClock::removeListener(int id)
{
    Listeners& all = listeners();
    QMutexLocker locker(&all.mutex);
    all.byId.remove(id);
}
