#include "localclock.h"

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
    QMutexLocker locker(&clockMutex());
    setTime() = time.isValid() ? time : QDateTime();
}

void LocalClock::reset()
{
    setNow(QDateTime());
}
