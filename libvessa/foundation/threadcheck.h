#pragma once

#include "vessa_export.h"

class QObject;

// Checks that an object meant for one thread (the GUI thread's caches and records) is used on
// the thread it lives on. A call from another thread races with the owner's own work, so it is
// logged as a failure with the caller's name; with VELTRANE_THREAD_CHECK set to "fatal", as
// every test runs, it ends the process instead, so that the test that made it fails where it
// happened. The check is one comparison and runs in every build.
class VESSA_EXPORT ThreadCheck
{
public:
    // Whether the calling thread is owner's; reports the call as above when it is not. who names
    // the checked class in the report.
    static bool expectOwnerThread(const QObject* owner, const char* who);

    // Whether a failed check ends the process (fixed at the first call).
    static bool isFatal();
};
