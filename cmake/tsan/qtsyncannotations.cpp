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
// More hand-overs happen under Qt's own counts and locks: the functor of a connection (a lambda,
// a member function) that one thread calls and another destroys once the connection goes; a
// sender that Qt reads while a receiver is destroyed, before the sender's own destruction frees
// it; work handed to a thread pool; and a thread asked to quit. Each is seen where our code
// reaches Qt: a connection made, a sender's disconnectNotify() and the hook at the end of every
// ~QObject, a runnable started and a pooled task's first look at its future, quit() and the
// thread's own finished(). Qt's wait conditions take a POSIX mutex of their own, which
// ThreadSanitizer sees: taking it once more where Qt knows the waking is over (a thread or a
// future finished) orders the wake-up before the condition is destroyed. A thread that our code
// starts gets its event dispatcher from the starting thread, so that the descriptor every poster
// writes to wake it is made before the thread runs. Registrations of meta-types made outside
// QtCore (QtNetwork's, as sockets of two threads first connect) take a lock that ThreadSanitizer
// sees besides Qt's own.
//
// Qt's private headers (qtbase5-private-dev) name the hooks, the list of posted events, the
// runnable of a future, a thread's wait condition and the Unix event dispatcher.
#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QMetaType>
#include <QMutex>
#include <qnamespace.h>
#include <QObject>
#include <QSemaphore>
#include <QString>
#include <QThread>
#include <QRunnable>
#include <QThreadPool>
#include <QWaitCondition>
#include <QFutureInterfaceBase>
#include <QtCore/private/qeventdispatcher_unix_p.h>
#include <QtCore/private/qfutureinterface_p.h>
#include <QtCore/private/qhooks_p.h>
#include <QtCore/private/qobject_p.h>
#include <QtCore/private/qthread_p.h>

#include <atomic>
#include <dlfcn.h>
#include <functional>
#include <pthread.h>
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

// Everything done before a thread was asked to quit, which its loop sees under the thread's lock
// before it ends and emits finished().
const void* quitOf(const QThread* thread)
{
    return reinterpret_cast<const char*>(thread) + 6;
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

// Everything a call of a functor did with it, acquired before the functor is destroyed: by the
// poster of a queued functor call, who may hold its last reference, and by whoever destroys the
// functor of a connection.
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
    void** args;
    void* callFunction;
    int argumentCount;
};
static_assert(sizeof(QEvent) == 24, "QEvent of Qt 5.15 on a 64-bit system");
static_assert(sizeof(QMetaCallEvent) == 112, "QMetaCallEvent of Qt 5.15 on a 64-bit system");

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

// The implicitly shared data of a queued call's argument whose copies our code destroys inline
// (texts and byte arrays), or null.
QtPrivate::RefCount* sharedCountOf(int type, void* argument)
{
    switch (type) {
    case QMetaType::QString:
        return &static_cast<QString*>(argument)->data_ptr()->ref;
    case QMetaType::QByteArray:
        return &static_cast<QByteArray*>(argument)->data_ptr()->ref;
    default:
        return nullptr;
    }
}

// Qt drops the copies of a queued call's arguments after delivery in its own code, unseen. Where
// another thread drops the last reference of such data later, in our code, it frees what this
// thread read in the call: the count it then decrements is where this thread's work is published.
void publishArguments(const QEvent* event)
{
    const auto* call = dynamic_cast<const QMetaCallEvent*>(event);
    const MetaCallEventLayout* layout = call ? metaCallOf(event) : nullptr;
    // A blocking call's arguments are the emitter's own.
    if (!layout || layout->semaphore)
        return;
    const int* types = call->types();
    for (int index = 1; index < layout->argumentCount; ++index) {
        QtPrivate::RefCount* count = sharedCountOf(types[index], layout->args[index]);
        if (count && !count->isStatic())
            __tsan_release(count);
    }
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
    // A thread's own started() and finished(); finished() comes after its loop saw a quit.
    if (sender == QThread::currentThread())
        __tsan_acquire(const_cast<void*>(quitOf(static_cast<QThread*>(sender))));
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
    if (call)
        publishArguments(event);
    // Qt destroys the event and the copies of a queued call's arguments after this; both were
    // made in the emission, after its start published the emitter's work. Its end, which
    // publishes them, has come by now unless the emitter is still busy with other receivers.
    if (sender)
        __tsan_acquire(const_cast<void*>(emittedBy(sender)));
    // Qt releases the emitter of a blocking call once the event is destroyed, after this.
    if (blocking)
        __tsan_release(const_cast<void*>(blockingReturnTo(sender)));
    if (slot)
        __tsan_release(const_cast<void*>(calledSlot(slot)));
    __tsan_release(const_cast<void*>(threadEnd(QThread::currentThread())));
    return handled;
}

// Everything a thread did before it read a sender's meta-object while destroying a receiver,
// acquired as the sender's ~QObject ends; a byte inside the sender, which is freed only after.
const void* teardownOf(const QObject* sender)
{
    return reinterpret_cast<const char*>(sender) + 7;
}

// The functor of a connection (QSlotObjectBase: a count, then the one function that calls,
// compares and destroys it). Qt counts its users in its own code: the connection and every
// queued call of it. Whichever drops the last reference destroys the functor, in its thread,
// possibly right after another thread called it; ThreadSanitizer sees neither count. Every
// functor connected through our code gets a stand-in function that publishes a call's work and
// acquires all of it before the functor is destroyed.
using SlotImpl = void (*)(int, QtPrivate::QSlotObjectBase*, QObject*, void**, bool*);

struct SlotObjectLayout
{
    QAtomicInt ref;
    SlotImpl impl;
};
static_assert(sizeof(SlotObjectLayout) == sizeof(QtPrivate::QSlotObjectBase), "QSlotObjectBase of Qt 5.15");

// QSlotObjectBase::Operation, protected in Qt.
constexpr int SlotDestroy = 0;
constexpr int SlotCall = 1;

// The real functions of the functors, by the functor's address: open addressing with linear
// probing in fixed memory, under a spin lock that ThreadSanitizer does not see (this file is not
// instrumented), so that it orders nothing of the program's own.
struct SlotEntry
{
    QtPrivate::QSlotObjectBase* slot;
    SlotImpl impl;
};
constexpr int SlotTableBits = 20;
constexpr size_t SlotTableMask = (size_t(1) << SlotTableBits) - 1;
SlotEntry slotTable[size_t(1) << SlotTableBits];
size_t slotCount = 0;
std::atomic_flag slotTableLock = ATOMIC_FLAG_INIT;

class SlotTableLocker
{
public:
    SlotTableLocker()
    {
        while (slotTableLock.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~SlotTableLocker() { slotTableLock.clear(std::memory_order_release); }
};

size_t slotHome(const QtPrivate::QSlotObjectBase* slot)
{
    const quint64 address = reinterpret_cast<quintptr>(slot) >> 4;
    return (address * 0x9E3779B97F4A7C15ULL) >> (64 - SlotTableBits);
}

// Where slot is, or the empty entry where it would go.
size_t slotIndex(const QtPrivate::QSlotObjectBase* slot)
{
    size_t index = slotHome(slot);
    while (slotTable[index].slot && slotTable[index].slot != slot)
        index = (index + 1) & SlotTableMask;
    return index;
}

bool rememberSlot(QtPrivate::QSlotObjectBase* slot, SlotImpl impl)
{
    SlotTableLocker locker;
    // Half full at most, so that probes stay short; a functor beyond that keeps its own function.
    if (slotCount >= (SlotTableMask + 1) / 2)
        return false;
    const size_t index = slotIndex(slot);
    slotTable[index] = {slot, impl};
    ++slotCount;
    return true;
}

SlotImpl slotImpl(const QtPrivate::QSlotObjectBase* slot)
{
    SlotTableLocker locker;
    return slotTable[slotIndex(slot)].impl;
}

// Removes slot and shifts later entries of its probe run back, so that no probe stops early.
SlotImpl forgetSlot(const QtPrivate::QSlotObjectBase* slot)
{
    SlotTableLocker locker;
    size_t hole = slotIndex(slot);
    const SlotImpl impl = slotTable[hole].impl;
    slotTable[hole] = {};
    --slotCount;
    for (size_t next = (hole + 1) & SlotTableMask; slotTable[next].slot; next = (next + 1) & SlotTableMask) {
        const size_t home = slotHome(slotTable[next].slot);
        const bool staysAfterHole = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
        if (staysAfterHole)
            continue;
        slotTable[hole] = slotTable[next];
        slotTable[next] = {};
        hole = next;
    }
    return impl;
}

void watchedSlotImpl(int operation, QtPrivate::QSlotObjectBase* slot, QObject* receiver, void** args, bool* ret)
{
    if (operation == SlotDestroy) {
        const SlotImpl real = forgetSlot(slot);
        __tsan_acquire(const_cast<void*>(calledSlot(slot)));
        real(operation, slot, receiver, args, ret);
        return;
    }
    slotImpl(slot)(operation, slot, receiver, args, ret);
    // Whoever calls holds a reference, so the functor outlives its call.
    if (operation == SlotCall)
        __tsan_release(const_cast<void*>(calledSlot(slot)));
}

void watchSlot(QtPrivate::QSlotObjectBase* slot)
{
    auto* layout = reinterpret_cast<SlotObjectLayout*>(slot);
    if (rememberSlot(slot, layout->impl))
        layout->impl = &watchedSlotImpl;
}

// Qt calls this at the end of every ~QObject, after the object's connections are gone (taking the
// lock of every receiver still connected) and before its private data is freed, which a receiver
// being destroyed may have read through the object's meta-object.
QHooks::RemoveQObjectCallback chainedRemoveHook = nullptr;

void objectRemoved(QObject* object)
{
    __tsan_acquire(const_cast<void*>(teardownOf(object)));
    if (chainedRemoveHook)
        chainedRemoveHook(object);
}

const bool removalsWatched = [] {
    chainedRemoveHook = reinterpret_cast<QHooks::RemoveQObjectCallback>(qtHookData[QHooks::RemoveQObject]);
    qtHookData[QHooks::RemoveQObject] = reinterpret_cast<quintptr>(&objectRemoved);
    return true;
}();

// What a thread did before it handed a runnable to a thread pool, acquired as the runnable starts;
// a byte inside the runnable (its count and flag leave the tail of its 16 bytes free).
const void* startedRunnable(const QRunnable* runnable)
{
    return reinterpret_cast<const char*>(runnable) + 13;
}

// A function run on a thread pool (QRunnable::create), which acquires its start.
class StartedFunction : public QRunnable
{
public:
    explicit StartedFunction(std::function<void()> function)
        : m_function(std::move(function))
    {
    }
    void run() override
    {
        __tsan_acquire(const_cast<void*>(startedRunnable(this)));
        m_function();
    }

private:
    std::function<void()> m_function;
};

// QWaitConditionPrivate of qwaitcondition_unix.cpp (Qt 5.15): its wake-ups and waits hold a POSIX
// mutex of its own, which ThreadSanitizer sees.
struct WaitConditionLayout
{
    pthread_mutex_t mutex;
    pthread_cond_t cond;
};

// Takes and drops the mutex inside condition: the last wake-up of it is then ordered before what
// follows. Called where Qt has already seen, under a lock of its own, that the waking is over
// (a thread or a task finished), right before the condition may be destroyed.
void joinWakeUps(QWaitCondition* condition)
{
    auto* layout = *reinterpret_cast<WaitConditionLayout**>(condition);
    pthread_mutex_lock(&layout->mutex);
    pthread_mutex_unlock(&layout->mutex);
}

QFutureInterfaceBasePrivate* futureDataOf(const QFutureInterfaceBase* future)
{
    static_assert(sizeof(QFutureInterfaceBase) == 2 * sizeof(void*), "QFutureInterfaceBase of Qt 5.15");
    return reinterpret_cast<QFutureInterfaceBasePrivate* const*>(future)[1];
}

// Qt's registry of custom meta-types, which Qt guards with a read-write lock of its own inside
// QtCore: QtNetwork registers a type the first time a socket of a thread connects, and two threads
// that connect at once (a session's two connections) do so side by side: the later one compares
// the name the earlier one stored. Registrations and look-ups by name made outside QtCore take a
// lock that ThreadSanitizer sees as well; Qt's own lock orders them the same way already.
pthread_mutex_t metaTypeRegistry = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

class MetaTypeRegistryLocker
{
public:
    MetaTypeRegistryLocker() { pthread_mutex_lock(&metaTypeRegistry); }
    ~MetaTypeRegistryLocker() { pthread_mutex_unlock(&metaTypeRegistry); }
    MetaTypeRegistryLocker(const MetaTypeRegistryLocker&) = delete;
    MetaTypeRegistryLocker& operator=(const MetaTypeRegistryLocker&) = delete;
};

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
    if (slotObject)
        watchSlot(slotObject);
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
    // Made here rather than by the new thread: its wake-up descriptor, which every thread that
    // posts to this one writes, is then made before the thread starts, not unseen alongside.
    // Where the environment leaves GLib's dispatcher to the thread (QT_NO_GLIB empty), Qt's own
    // choice stands, as it does in a build without these annotations.
    if (!QThreadData::get2(this)->eventDispatcher.loadRelaxed() && !qEnvironmentVariableIsEmpty("QT_NO_GLIB"))
        setEventDispatcher(new QEventDispatcherUNIX);
    real(this, priority);
}

void QThread::quit()
{
    static const auto real = qtEntry<void (*)(QThread*)>("_ZN7QThread4quitEv");
    __tsan_release(const_cast<void*>(quitOf(this)));
    real(this);
}

void QThread::exit(int returnCode)
{
    static const auto real = qtEntry<void (*)(QThread*, int)>("_ZN7QThread4exitEi");
    __tsan_release(const_cast<void*>(quitOf(this)));
    real(this, returnCode);
}

bool QThread::wait(QDeadlineTimer deadline)
{
    static const auto real = qtEntry<bool (*)(QThread*, QDeadlineTimer)>("_ZN7QThread4waitE14QDeadlineTimer");
    const bool ended = real(this, deadline);
    if (ended) {
        // The ended thread's last act is to wake its waiters; the thread may be deleted next.
        joinWakeUps(&static_cast<QThreadPrivate*>(QObjectPrivate::get(this))->thread_done);
        __tsan_acquire(const_cast<void*>(threadEnd(this)));
    }
    return ended;
}

bool QThread::wait(unsigned long time)
{
    static const auto real = qtEntry<bool (*)(QThread*, unsigned long)>("_ZN7QThread4waitEm");
    const bool ended = real(this, time);
    if (ended) {
        // The ended thread's last act is to wake its waiters; the thread may be deleted next.
        joinWakeUps(&static_cast<QThreadPrivate*>(QObjectPrivate::get(this))->thread_done);
        __tsan_acquire(const_cast<void*>(threadEnd(this)));
    }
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

// Qt calls this on a sender from the thread of a receiver being destroyed, right after reading the
// sender's meta-object, under the receiver's lock, which the sender's own destruction takes before
// it frees the sender (objectRemoved()); our classes' vtables reach it here.
void QObject::disconnectNotify(const QMetaMethod& signal)
{
    static const auto real =
        qtEntry<void (*)(QObject*, const QMetaMethod&)>("_ZN7QObject16disconnectNotifyERK11QMetaMethod");
    __tsan_release(const_cast<void*>(teardownOf(this)));
    real(this, signal);
}

QRunnable* QRunnable::create(std::function<void()> functionToRun)
{
    return new StartedFunction(std::move(functionToRun));
}

void QThreadPool::start(QRunnable* runnable, int priority)
{
    static const auto real = qtEntry<void (*)(QThreadPool*, QRunnable*, int)>("_ZN11QThreadPool5startEP9QRunnablei");
    if (runnable)
        __tsan_release(const_cast<void*>(startedRunnable(runnable)));
    real(this, runnable, priority);
}

bool QThreadPool::tryStart(QRunnable* runnable)
{
    static const auto real = qtEntry<bool (*)(QThreadPool*, QRunnable*)>("_ZN11QThreadPool8tryStartEP9QRunnable");
    if (runnable)
        __tsan_release(const_cast<void*>(startedRunnable(runnable)));
    return real(this, runnable);
}

// Qt's own overloads for functions call its create() and start() inside Qt, out of our reach.
void QThreadPool::start(std::function<void()> functionToRun, int priority)
{
    if (functionToRun)
        start(QRunnable::create(std::move(functionToRun)), priority);
}

bool QThreadPool::tryStart(std::function<void()> functionToRun)
{
    if (!functionToRun)
        return false;
    QRunnable* runnable = QRunnable::create(std::move(functionToRun));
    if (tryStart(runnable))
        return true;
    delete runnable;
    return false;
}

// A task of QtConcurrent::run() looks at its future first thing as it runs; the future names the
// runnable that was started.
bool QFutureInterfaceBase::isCanceled() const
{
    static const auto real =
        qtEntry<bool (*)(const QFutureInterfaceBase*)>("_ZNK20QFutureInterfaceBase10isCanceledEv");
    const QFutureInterfaceBasePrivate* data = futureDataOf(this);
    if (data && data->runnable)
        __tsan_acquire(const_cast<void*>(startedRunnable(data->runnable)));
    return real(this);
}

// A future's task wakes the future's waiters as it finishes, under the future's lock, and tells the
// future's watcher only then; whoever drops the last reference of the future destroys that wait
// condition, usually after the watcher's news. Every copy of a future made in our code ends here.
extern "C" void veltraneFutureInterfaceBaseDestructor(QFutureInterfaceBase* future) __asm__("_ZN20QFutureInterfaceBaseD2Ev");

void veltraneFutureInterfaceBaseDestructor(QFutureInterfaceBase* future)
{
    static const auto real = qtEntry<void (*)(QFutureInterfaceBase*)>("_ZN20QFutureInterfaceBaseD2Ev");
    if (QFutureInterfaceBasePrivate* data = futureDataOf(future))
        joinWakeUps(&data->waitCondition);
    real(future);
}

// Every copy of a typed future counts itself in Qt's code; the copy that drops the count to zero
// clears the results, which the others may have read until they dropped theirs. A byte inside
// the future's shared data, which is freed only after.
bool QFutureInterfaceBase::derefT() const
{
    static const auto real = qtEntry<bool (*)(const QFutureInterfaceBase*)>("_ZNK20QFutureInterfaceBase6derefTEv");
    QFutureInterfaceBasePrivate* data = futureDataOf(this);
    void* results = data ? reinterpret_cast<char*>(data) + 1 : nullptr;
    if (results)
        __tsan_release(results);
    const bool othersLeft = real(this);
    if (results && !othersLeft)
        __tsan_acquire(results);
    return othersLeft;
}

// The registry's entry points that the inline registration of QtNetwork's (and our) types calls.
// Inside QMetaType, QByteArray names the type's enumerator.
int QMetaType::registerNormalizedType(const ::QByteArray& normalizedTypeName, Destructor destructor,
                                      Constructor constructor, int size, TypeFlags flags,
                                      const QMetaObject* metaObject)
{
    static const auto real = qtEntry<int (*)(const ::QByteArray&, Destructor, Constructor, int, TypeFlags,
                                             const QMetaObject*)>(
        "_ZN9QMetaType22registerNormalizedTypeERK10QByteArrayPFvPvEPFS3_S3_PKvEi6QFlagsINS_8TypeFlagEEPK11QMetaObject");
    MetaTypeRegistryLocker locker;
    return real(normalizedTypeName, destructor, constructor, size, flags, metaObject);
}

int QMetaType::registerNormalizedTypedef(const ::QByteArray& normalizedTypeName, int aliasId)
{
    static const auto real =
        qtEntry<int (*)(const ::QByteArray&, int)>("_ZN9QMetaType25registerNormalizedTypedefERK10QByteArrayi");
    MetaTypeRegistryLocker locker;
    return real(normalizedTypeName, aliasId);
}

int QMetaType::type(const char* typeName)
{
    static const auto real = qtEntry<int (*)(const char*)>("_ZN9QMetaType4typeEPKc");
    MetaTypeRegistryLocker locker;
    return real(typeName);
}

int QMetaType::type(const ::QByteArray& typeName)
{
    static const auto real = qtEntry<int (*)(const ::QByteArray&)>("_ZN9QMetaType4typeERK10QByteArray");
    MetaTypeRegistryLocker locker;
    return real(typeName);
}
