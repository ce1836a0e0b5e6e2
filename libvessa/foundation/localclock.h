#pragma once

#include "vessa_export.h"

#include <QDate>
#include <QDateTime>

#include <functional>

// The client's "now" for texts and rules that compare with the current time ("Heute", "vor 2
// Minuten", a typed duration that must not reach into the future): the system clock unless a
// test has set a fixed time. One clock for the whole process, read by the date helpers of this
// library and by the client's time texts alike, so a test pins all of them at once and no row
// flips at midnight.
//
// Threads: any thread may read it; a set time is seen by all threads from then on.
class VESSA_EXPORT LocalClock
{
public:
    // Current local date and time, or the set time (in local time) while one is set.
    static QDateTime now();
    // The date of now().
    static QDate today();
    // The same moment in UTC.
    static QDateTime nowUtc();

    // Makes now() answer time until reset(); a null or invalid time resets.
    static void setNow(const QDateTime& time);
    // Back to the system clock.
    static void reset();

    // Called after each setNow() and reset(), on the thread that set the clock, so that texts
    // relative to now are computed anew at once. Returns the id for removeListener(); a listener
    // is never called after removeListener() has returned. A listener must not set the clock.
    static int addListener(std::function<void()> listener);
    static void removeListener(int id);
};
