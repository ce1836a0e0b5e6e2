/*
 * Compares the calling thread with the thread an object lives on and answers a mismatch with a log
 * entry and false, or by ending the process.
 */
#include "threadcheck.h"

#include <QObject>
#include <QThread>
#include <QtGlobal>

bool ThreadCheck::expectOwnerThread(const QObject* owner, const char* who)
{
    // A null owner counts as a match.
    if (!owner || QThread::currentThread() == owner->thread())
        return true;
    if (isFatal())
        qFatal("FAIL %s called off its owner's thread (%p, owner's %p)", who,
               static_cast<void*>(QThread::currentThread()), static_cast<void*>(owner->thread()));
    qCritical("FAIL %s called off its owner's thread", who);
    return false;
}

bool ThreadCheck::isFatal()
{
    static const bool fatal = qgetenv("VELTRANE_THREAD_CHECK") == "fatal";
    return fatal;
}
