/*
 * Answers the current UTC time from the system clock, or from one fixed, mutex-guarded time while
 * one is set.
 */
#include "serverclock.h"

#include <QMutex>
#include <QMutexLocker>

namespace AppServer {

namespace {

QMutex clockMutex;
// Null while the system clock counts.
QDateTime fixedNow;

} // namespace

QDateTime ServerClock::nowUtc()
{
    QMutexLocker lock(&clockMutex);
    return fixedNow.isValid() ? fixedNow : QDateTime::currentDateTimeUtc();
}

void ServerClock::setNow(const QDateTime& time)
{
    QMutexLocker lock(&clockMutex);
    fixedNow = time.isValid() ? time.toUTC() : QDateTime();
}

void ServerClock::advance(qint64 seconds)
{
    QMutexLocker lock(&clockMutex);
    // Does not call nowUtc(), which would wait forever for the mutex already held here. A fixed
    // 12:00:00 advanced by 90 becomes 12:01:30.
    const QDateTime base = fixedNow.isValid() ? fixedNow : QDateTime::currentDateTimeUtc();
    fixedNow = base.addSecs(seconds);
}

void ServerClock::reset()
{
    setNow(QDateTime());
}

} // namespace AppServer
