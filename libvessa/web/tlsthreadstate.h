#pragma once

#include "vessa_export.h"

// OpenSSL keeps state for every thread that used TLS (its random generators and error queue)
// and frees it from a thread-exit hook, which runs after QThread::wait() has already returned.
// A process that ends right after waiting for such a thread then races that hook: OpenSSL's
// own clean-up at exit removes the hook first, and the thread's state is lost (or freed while
// OpenSSL tears itself down).
//
// releaseAtThreadEnd() moves that release into the thread's Qt end instead: after its
// deferred deletions (its sockets) and before QThread::wait() returns.
class VESSA_EXPORT TlsThreadState
{
public:
    // Call from within a QThread that uses TLS; later calls in the same thread do nothing. The
    // state is released once the thread's event loop has ended and its deferred deletions ran;
    // TLS used after that point is again left to OpenSSL's thread-exit hook.
    static void releaseAtThreadEnd();
};
