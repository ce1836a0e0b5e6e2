// Built only into ThreadSanitizer builds (VELTRANE_TSAN), as a shared library that every
// target loads before QtCore.
//
// The Qt libraries of the system are not instrumented: a QMutex that is contended, a
// QRecursiveMutex, a QWaitCondition and a QSemaphore synchronise through futexes that
// ThreadSanitizer never sees, so every datum they guard looks raced. These definitions take the
// place of Qt's exported entry points for calls from our code and from Qt's other modules, call
// Qt's own, and tell ThreadSanitizer about the happens-before edge each one makes.
//
// The same holds for Qt's event queue and for the end of a thread: what one thread hands to
// another through a posted event, a queued call or signal, deleteLater, or by ending before
// QThread::wait() returns is ordered by Qt's own locks. The posting side is seen where our code
// calls Qt (postEvent, invokeMethod, deleteLater) and, through the hooks Qt calls around every
// emission, wherever a signal is emitted, inside Qt too; the receiving side where Qt delivers an
// event, to any object; and the end of a thread where it waits. What QtCore calls inside itself
// binds to its own definitions and stays unseen, among it the growth of a thread's list of
// posted events, which is therefore given its room up front.
//
// Qt's private headers (qtbase5-private-dev) name the hooks and the list of posted events.
#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QMutex>
#include <qnamespace.h>
#include <QObject>
#include <QSemaphore>
#include <QThread>
#include <QWaitCondition>
#include <QtCore/private/qobject_p.h>
#include <QtCore/private/qthread_p.h>

#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

namespace {

template<typename Function>
Function qtEntry(const char* mangledName)
{
    void* entry = dlvsym(RTLD_NEXT, mangledName, "Qt_5");
    if (!entry)
        entry = dlsym(RTLD_NEXT, mangledName);
    if (!entry)
        abort();
    return reinterpret_cast<Function>(entry);
}

// Synchronisation objects of ThreadSanitizer are keyed by address; each edge below uses its own
// byte inside the object concerned (a QObject is 16 bytes at least).
// Everything a thread did before it handled its latest event or ended its latest emission,
// acquired by QThread::wait().
const void* threadEnd(const QThread* thread)
{
    return thread;
}

// The list of events posted to a thread, which Qt guards with a mutex of its own: every post to
// the thread and every delivery in it hold that mutex in turn.
const void* postListOf(const QThread* thread)
{
    return reinterpret_cast<const char*>(thread) + 4;
}

// Room for events in the list of a thread that our code or another Qt module starts, and in the
// main thread's, which every other thread posts to.
constexpr int ThreadPostListRoom = 1 << 11;
constexpr int MainPostListRoom = 1 << 15;

// Gives thread's list of posted events room for room events before anyone posts to it. Qt grows
// the list under its own lock while it posts, also where the post is made inside Qt (a queued
// signal): ThreadSanitizer sees the copy and the free of that growth, but neither the lock nor
// the post, and would report it against the thread that delivers or the next one that posts. A
// list that never grows is touched in the open only by its own thread, as it drops delivered
// events.
void reservePostList(QThread* thread, int room)
{
    QThreadData* data = QThreadData::get2(thread);
    QMutexLocker locker(&data->postEventList.mutex);
    data->postEventList.reserve(room);
}

const bool mainPostListReserved = [] {
    reservePostList(QThread::currentThread(), MainPostListRoom);
    return true;
}();

// Runs post (a call into Qt that posts to receiver) as if under the lock of its thread's list.
template<typename Post>
auto postingTo(const QObject* receiver, Post post)
{
    QThread* thread = receiver ? receiver->thread() : nullptr;
    if (thread)
        __tsan_acquire(const_cast<void*>(postListOf(thread)));
    const auto result = post();
    if (thread)
        __tsan_release(const_cast<void*>(postListOf(thread)));
    return result;
}

// The connections of sender, which Qt guards with a mutex of its own: connecting to sender and
// every emission of it hold that mutex in turn.
const void* connectionsOf(const QObject* sender)
{
    return reinterpret_cast<const char*>(sender) + 5;
}

// Everything done before an event or a call was posted to receiver, acquired when receiver
// handles an event.
const void* postedTo(const QObject* receiver)
{
    return reinterpret_cast<const char*>(receiver) + 1;
}

// Everything done before sender emitted, acquired by the receiver of a queued call of it.
// Kept apart from the sender's memory: a sender often deletes itself right after it emitted
// (QtNetwork's thread delegate does), before the receiver got the call, and ThreadSanitizer
// forgets what was released into memory once that is freed. Two senders may share a byte, which
// orders a little more than Qt does but never less.
constexpr int EmissionKeyBits = 22;
char emissionKeys[1 << EmissionKeyBits];

const void* emittedBy(const QObject* sender)
{
    // Fibonacci hashing of the address without its alignment bits.
    const quint64 address = reinterpret_cast<quintptr>(sender) >> 4;
    return &emissionKeys[(address * 0x9E3779B97F4A7C15ULL) >> (64 - EmissionKeyBits)];
}

// Everything the receiver of a blocking queued call did, acquired when the emission returns.
const void* blockingReturnTo(const QObject* sender)
{
    return reinterpret_cast<const char*>(sender) + 3;
}

// Everything the receiver of a queued functor call did with it, acquired by the poster, who may
// hold the functor's last reference and destroy it.
const void* calledSlot(const QtPrivate::QSlotObjectBase* slot)
{
    return slot;
}

// Qt's private QMetaCallEvent (qobject_p.h) keeps the signal's index in QEvent's tail padding,
// then the sender, for a blocking call the semaphore the emitting thread waits on, and the
// functor of a functor call.
struct MetaCallEventLayout
{
    const QObject* sender;
    QSemaphore* semaphore;
    QtPrivate::QSlotObjectBase* slot;
};
static_assert(sizeof(QEvent) == 24, "QEvent of Qt 5.15 on a 64-bit system");

const MetaCallEventLayout* metaCallOf(const QEvent* event)
{
    if (event->type() != QEvent::MetaCall)
        return nullptr;
    return reinterpret_cast<const MetaCallEventLayout*>(reinterpret_cast<const char*>(event) + sizeof(QEvent));
}

// What the receiver of a posted event may rely on.
void acquirePosted(const QObject* receiver, const QEvent* event)
{
    __tsan_acquire(const_cast<void*>(postedTo(receiver)));
    const MetaCallEventLayout* call = metaCallOf(event);
    if (call && call->sender)
        __tsan_acquire(const_cast<void*>(emittedBy(call->sender)));
}

// Qt calls this before it delivers any event in any thread, also to objects of Qt's own classes
// (a plain QObject as the context of a queued functor), whose event() is bound inside Qt.
bool beforeDelivery(void** data)
{
    const auto* receiver = static_cast<const QObject*>(data[0]);
    const auto* event = static_cast<const QEvent*>(data[1]);
    if (receiver && event)
        acquirePosted(receiver, event);
    // Qt takes the event from the thread's list under its lock and tidies the list afterwards.
    const QThread* thread = QThread::currentThread();
    __tsan_acquire(const_cast<void*>(postListOf(thread)));
    __tsan_release(const_cast<void*>(postListOf(thread)));
    return false;
}

const bool deliveryWatched = QInternal::registerCallback(QInternal::EventNotifyCallback, &beforeDelivery);

// A set registered by someone else (Qt Test's signal dumper), called after ours.
QSignalSpyCallbackSet* chainedSpies = nullptr;

// Qt calls these around every emission in any thread, also of signals that Qt's own classes
// emit inside Qt (QtNetwork's thread handing a reply's data to the main thread), before it
// calls or queues the first receiver and after it has called, queued or waited for the last.
void beforeEmission(QObject* sender, int signalIndex, void** argv)
{
    // Qt reads the sender's connections under the lock that connecting to it takes.
    __tsan_acquire(const_cast<void*>(connectionsOf(sender)));
    __tsan_release(const_cast<void*>(emittedBy(sender)));
    if (chainedSpies && chainedSpies->signal_begin_callback)
        chainedSpies->signal_begin_callback(sender, signalIndex, argv);
}

void afterEmission(QObject* sender, int signalIndex)
{
    // Once more for the copies of the arguments that Qt made for queued calls in between.
    __tsan_release(const_cast<void*>(emittedBy(sender)));
    __tsan_acquire(const_cast<void*>(blockingReturnTo(sender)));
    // A thread's last emission is its finished(), also for threads that Qt starts and waits
    // for itself (QtDBus's connection thread, ended and waited for as the process exits).
    __tsan_release(const_cast<void*>(threadEnd(QThread::currentThread())));
    if (chainedSpies && chainedSpies->signal_end_callback)
        chainedSpies->signal_end_callback(sender, signalIndex);
}

void beforeSlot(QObject* receiver, int methodIndex, void** argv)
{
    if (chainedSpies && chainedSpies->slot_begin_callback)
        chainedSpies->slot_begin_callback(receiver, methodIndex, argv);
}

void afterSlot(QObject* receiver, int methodIndex)
{
    if (chainedSpies && chainedSpies->slot_end_callback)
        chainedSpies->slot_end_callback(receiver, methodIndex);
}

QSignalSpyCallbackSet emissionWatch{&beforeEmission, &beforeSlot, &afterEmission, &afterSlot};

using RegisterSpies = void (*)(QSignalSpyCallbackSet*);

RegisterSpies realRegisterSpies()
{
    static const auto real =
        qtEntry<RegisterSpies>("_Z32qt_register_signal_spy_callbacksP21QSignalSpyCallbackSet");
    return real;
}

const bool emissionsWatched = [] {
    realRegisterSpies()(&emissionWatch);
    return true;
}();

template<typename Handler>
bool deliver(QObject* receiver, QEvent* event, Handler handle)
{
    acquirePosted(receiver, event);
    const MetaCallEventLayout* call = metaCallOf(event);
    const QObject* sender = call ? call->sender : nullptr;
    const bool blocking = call && call->semaphore;
    QtPrivate::QSlotObjectBase* slot = call ? call->slot : nullptr;
    const bool handled = handle();
    // Qt releases the emitter of a blocking call once the event is destroyed, after this.
    if (blocking)
        __tsan_release(const_cast<void*>(blockingReturnTo(sender)));
    if (slot)
        __tsan_release(const_cast<void*>(calledSlot(slot)));
    __tsan_release(const_cast<void*>(threadEnd(QThread::currentThread())));
    return handled;
}

} // namespace

bool QObject::event(QEvent* event)
{
    static const auto real = qtEntry<bool (*)(QObject*, QEvent*)>("_ZN7QObject5eventEP6QEvent");
    return deliver(this, event, [&] { return real(this, event); });
}

bool QThread::event(QEvent* event)
{
    static const auto real = qtEntry<bool (*)(QThread*, QEvent*)>("_ZN7QThread5eventEP6QEvent");
    return deliver(this, event, [&] { return real(this, event); });
}

void QCoreApplication::postEvent(QObject* receiver, QEvent* event, int priority)
{
    static const auto real =
        qtEntry<void (*)(QObject*, QEvent*, int)>("_ZN16QCoreApplication9postEventEP7QObjectP6QEventi");
    if (receiver)
        __tsan_release(const_cast<void*>(postedTo(receiver)));
    postingTo(receiver, [&] {
        real(receiver, event, priority);
        return true;
    });
}

void QObject::deleteLater()
{
    static const auto real = qtEntry<void (*)(QObject*)>("_ZN7QObject11deleteLaterEv");
    __tsan_release(const_cast<void*>(postedTo(this)));
    postingTo(this, [&] {
        real(this);
        return true;
    });
}

bool QMetaObject::invokeMethodImpl(QObject* object, QtPrivate::QSlotObjectBase* slot,
                                   Qt::ConnectionType type, void* ret)
{
    static const auto real = qtEntry<bool (*)(QObject*, QtPrivate::QSlotObjectBase*, Qt::ConnectionType, void*)>(
        "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
    if (object)
        __tsan_release(const_cast<void*>(postedTo(object)));
    // Hold a reference of our own: the slot must outlive the acquire below.
    slot->ref();
    const bool invoked = postingTo(object, [&] { return real(object, slot, type, ret); });
    __tsan_acquire(const_cast<void*>(calledSlot(slot)));
    slot->destroyIfLastRef();
    return invoked;
}

bool QMetaObject::invokeMethod(QObject* object, const char* member, Qt::ConnectionType type,
                               QGenericReturnArgument ret, QGenericArgument a0, QGenericArgument a1,
                               QGenericArgument a2, QGenericArgument a3, QGenericArgument a4,
                               QGenericArgument a5, QGenericArgument a6, QGenericArgument a7,
                               QGenericArgument a8, QGenericArgument a9)
{
    static const auto real = qtEntry<bool (*)(QObject*, const char*, Qt::ConnectionType, QGenericReturnArgument,
                                              QGenericArgument, QGenericArgument, QGenericArgument,
                                              QGenericArgument, QGenericArgument, QGenericArgument,
                                              QGenericArgument, QGenericArgument, QGenericArgument,
                                              QGenericArgument)>(
        "_ZN11QMetaObject12invokeMethodEP7QObjectPKcN2Qt14ConnectionTypeE22QGenericReturnArgument16"
        "QGenericArgumentS7_S7_S7_S7_S7_S7_S7_S7_S7_");
    if (object)
        __tsan_release(const_cast<void*>(postedTo(object)));
    return postingTo(object, [&] { return real(object, member, type, ret, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9); });
}

QMetaObject::Connection QObject::connectImpl(const QObject* sender, void** signal, const QObject* receiver,
                                             void** slot, QtPrivate::QSlotObjectBase* slotObject,
                                             Qt::ConnectionType type, const int* types,
                                             const QMetaObject* senderMetaObject)
{
    static const auto real = qtEntry<QMetaObject::Connection (*)(
        const QObject*, void**, const QObject*, void**, QtPrivate::QSlotObjectBase*, Qt::ConnectionType,
        const int*, const QMetaObject*)>(
        "_ZN7QObject11connectImplEPKS_PPvS1_S3_PN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPKiPK11QMetaObject");
    if (sender)
        __tsan_acquire(const_cast<void*>(connectionsOf(sender)));
    QMetaObject::Connection connection =
        real(sender, signal, receiver, slot, slotObject, type, types, senderMetaObject);
    if (sender)
        __tsan_release(const_cast<void*>(connectionsOf(sender)));
    return connection;
}

// Qt keeps one set only: ours stays registered and calls on to the one registered here.
void qt_register_signal_spy_callbacks(QSignalSpyCallbackSet* callbackSet)
{
    chainedSpies = callbackSet;
    realRegisterSpies()(&emissionWatch);
}

void QThread::start(Priority priority)
{
    static const auto real = qtEntry<void (*)(QThread*, Priority)>("_ZN7QThread5startENS_8PriorityE");
    reservePostList(this, ThreadPostListRoom);
    real(this, priority);
}

bool QThread::wait(QDeadlineTimer deadline)
{
    static const auto real = qtEntry<bool (*)(QThread*, QDeadlineTimer)>("_ZN7QThread4waitE14QDeadlineTimer");
    const bool ended = real(this, deadline);
    if (ended)
        __tsan_acquire(const_cast<void*>(threadEnd(this)));
    return ended;
}

bool QThread::wait(unsigned long time)
{
    static const auto real = qtEntry<bool (*)(QThread*, unsigned long)>("_ZN7QThread4waitEm");
    const bool ended = real(this, time);
    if (ended)
        __tsan_acquire(const_cast<void*>(threadEnd(this)));
    return ended;
}

void QMutex::lock() QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto real = qtEntry<void (*)(QMutex*)>("_ZN6QMutex4lockEv");
    real(this);
    __tsan_acquire(this);
}

bool QMutex::tryLock(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto real = qtEntry<bool (*)(QMutex*, int)>("_ZN6QMutex7tryLockEi");
    const bool locked = real(this, timeout);
    if (locked)
        __tsan_acquire(this);
    return locked;
}

void QMutex::unlock() noexcept
{
    static const auto real = qtEntry<void (*)(QMutex*)>("_ZN6QMutex6unlockEv");
    __tsan_release(this);
    real(this);
}

bool QWaitCondition::wait(QMutex* lockedMutex, QDeadlineTimer deadline)
{
    static const auto real = qtEntry<bool (*)(QWaitCondition*, QMutex*, QDeadlineTimer)>(
        "_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
    __tsan_release(lockedMutex);
    const bool woken = real(this, lockedMutex, deadline);
    __tsan_acquire(lockedMutex);
    return woken;
}

bool QWaitCondition::wait(QMutex* lockedMutex, unsigned long time)
{
    static const auto real = qtEntry<bool (*)(QWaitCondition*, QMutex*, unsigned long)>(
        "_ZN14QWaitCondition4waitEP6QMutexm");
    __tsan_release(lockedMutex);
    const bool woken = real(this, lockedMutex, time);
    __tsan_acquire(lockedMutex);
    return woken;
}

void QSemaphore::acquire(int n)
{
    static const auto real = qtEntry<void (*)(QSemaphore*, int)>("_ZN10QSemaphore7acquireEi");
    real(this, n);
    __tsan_acquire(this);
}

bool QSemaphore::tryAcquire(int n)
{
    static const auto real = qtEntry<bool (*)(QSemaphore*, int)>("_ZN10QSemaphore10tryAcquireEi");
    const bool acquired = real(this, n);
    if (acquired)
        __tsan_acquire(this);
    return acquired;
}

bool QSemaphore::tryAcquire(int n, int timeout)
{
    static const auto real =
        qtEntry<bool (*)(QSemaphore*, int, int)>("_ZN10QSemaphore10tryAcquireEii");
    const bool acquired = real(this, n, timeout);
    if (acquired)
        __tsan_acquire(this);
    return acquired;
}

void QSemaphore::release(int n)
{
    static const auto real = qtEntry<void (*)(QSemaphore*, int)>("_ZN10QSemaphore7releaseEi");
    __tsan_release(this);
    real(this, n);
}
