#include "tlsthreadstate.h"

#include <QThreadStorage>

#include <openssl/crypto.h>

namespace {

// Qt deletes a thread's QThreadStorage data in QThread's finish step, right after the
// deferred deletions and before it wakes the threads that wait for this one.
class Release
{
public:
    ~Release() { OPENSSL_thread_stop(); }
};

QThreadStorage<Release*>& releases()
{
    static QThreadStorage<Release*> storage;
    return storage;
}

} // namespace

void TlsThreadState::releaseAtThreadEnd()
{
    if (!releases().hasLocalData())
        releases().setLocalData(new Release);
}
