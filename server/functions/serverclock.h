#pragma once

#include <QDateTime>

namespace AppServer {

// The server's "now" for rules that compare with the current time (running efforts, resume
// windows, "serverTime"): current UTC unless a test has set a fixed time. One clock for the
// whole process, so that every rule of one request sees the same notion of now and tests can
// move time without sleeping.
//
// Threads: any thread may read it; a set time is seen by all threads from then on.
class ServerClock
{
public:
    // Current UTC time, or the set time (as UTC) while one is set. Milliseconds are kept; callers
    // that store date texts cut them with their format.
    static QDateTime nowUtc();

    // Makes nowUtc() answer time (converted to UTC) until reset(); a null or invalid time resets.
    static void setNow(const QDateTime& time);
    // Moves a set time by seconds; without a set time, first fixes the clock at the current time.
    static void advance(qint64 seconds);
    // Back to the system clock.
    static void reset();
};

} // namespace AppServer
