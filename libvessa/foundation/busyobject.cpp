#include "busyobject.h"

#include <QDebug>
#include <QTimer>

#include <limits>

BusyObject::BusyObject(QObject* owner)
    : QObject(nullptr)
{
    if (owner)
        connect(owner, &QObject::destroyed, this, [this] { onOwnerDestroyed(); });
}

void BusyObject::onOwnerDestroyed()
{
    // Queued and retried work belongs to the owner. Until the deferred delete, a child still
    // finishing (a request answered from another thread, say) may take this object idle; that
    // must not run functions on what is left of the owner.
    m_ownerGone = true;
    m_whenIdle.clear();
    m_beforeIdle.clear();
    for (RetryEntry& entry : m_retries)
        discardTimer(entry);
    deleteLater();
}

BusyObject::~BusyObject()
{
    // Work that was waiting for the end of the busy phase has lost its context; only the
    // transition itself is still reported, so connected parents get their count back.
    m_whenIdle.clear();
    m_beforeIdle.clear();
    while (m_count > 0)
        idle();
    // Pending retry timers are QObject children and go with this object.
    m_retries.clear();
}

void BusyObject::setVerbose(bool on)
{
    if (m_verbose == on)
        return;
    m_verbose = on;
    Q_EMIT verboseChanged();
}

void BusyObject::setRetryUnitMs(int ms)
{
    m_retryUnitMs = qMax(1, ms);
}

bool BusyObject::busy()
{
    if (m_verbose)
        qDebug() << this << "busy" << m_count;
    ++m_count;
    if (m_count != 1)
        return false;
    Q_EMIT beginUpdate();
    Q_EMIT isBusyChanged();
    return true;
}

bool BusyObject::busyMulti(int count)
{
    bool any = false;
    for (int i = 0; i < count; ++i)
        any = busy() || any;
    return any;
}

bool BusyObject::idle()
{
    if (m_verbose)
        qDebug() << this << "idle" << m_count;
    if (m_count <= 0) {
        qDebug() << this << "already idle";
        return true;
    }
    if (m_count == 1) {
        Q_EMIT beforeIdle();
        runQueue(m_beforeIdle);
    }
    // Before-idle functions may have taken new counts; only the caller's count is released.
    if (m_count > 0)
        --m_count;
    if (m_count == 0) {
        Q_EMIT isBusyChanged();
        runQueue(m_whenIdle);
        Q_EMIT endUpdate();
    }
    return m_count == 0;
}

bool BusyObject::idleMulti(int count)
{
    bool any = false;
    for (int i = 0; i < count; ++i)
        any = idle() || any;
    return any;
}

// The queue is taken out first so that functions queued while it runs wait for the next turn
// instead of extending this one; each function leaves the list before it is called so a
// re-entrant call never sees it again.
void BusyObject::runQueue(Queue& queue)
{
    if (queue.isEmpty())
        return;
    Queue taken;
    taken.swap(queue);
    // A function may destroy the owner; the rest of the turn then has lost its context.
    while (!taken.isEmpty() && !m_ownerGone) {
        const std::function<void()> fn = taken.takeFirst();
        fn();
    }
}

void BusyObject::runOrQueue(Queue& queue, const std::function<void()>& fn)
{
    if (!fn || m_ownerGone)
        return;
    if (isBusy())
        queue.append(fn);
    else
        fn();
}

void BusyObject::runBeforeIdle(const std::function<void()>& fn)
{
    runOrQueue(m_beforeIdle, fn);
}

void BusyObject::runWhenIdle(const std::function<void()>& fn)
{
    runOrQueue(m_whenIdle, fn);
}

void BusyObject::busyDuringObjectLifetime(QObject* object)
{
    if (!object)
        return;
    busy();
    connect(object, &QObject::destroyed, this, &BusyObject::idle);
}

void BusyObject::connectBusyObject(BusyObject* other)
{
    if (!other)
        return;
    connect(other, &BusyObject::beginUpdate, this, &BusyObject::busy);
    connect(other, &BusyObject::endUpdate, this, &BusyObject::idle);
    if (other->isBusy())
        busy();
}

void BusyObject::connectBusyObjects(std::initializer_list<BusyObject*> others)
{
    for (BusyObject* other : others)
        connectBusyObject(other);
}

void BusyObject::disconnectBusyObject(BusyObject* other)
{
    if (!other)
        return;
    QObject::disconnect(other, nullptr, this, nullptr);
    QObject::disconnect(this, nullptr, other, nullptr);
    if (other->isBusy())
        idle();
}

void BusyObject::runWithRetries(const QString& key, const std::function<void()>& fn)
{
    if (!fn)
        return;
    // The starter sits in this object's own queue, which is dropped before the object dies.
    auto starter = [this, key, fn]() { startRetry(key, fn); };
    if (!m_retries.contains(key)) {
        if (isBusy())
            m_beforeIdle.append(starter);
        else
            starter();
        return;
    }
    // A new run supersedes the running one at once. A bridging count keeps the object from
    // passing through idle (and running its when-idle work) between the two; the new run then
    // starts as it would have without the old one: at once if nothing else is busy.
    busy();
    stopRetries(key);
    if (m_count > 1)
        m_beforeIdle.append(starter);
    else
        starter();
    idle();
}

void BusyObject::startRetry(const QString& key, const std::function<void()>& fn)
{
    RetryEntry entry;
    entry.function = fn;
    // Two starters of one key can be queued in the same before-idle stage; the later one
    // replaces the earlier run, taking its new count before the old one is released.
    busy();
    if (m_retries.contains(key))
        stopRetries(key);
    m_retries.insert(key, entry);
    const std::function<void()> task = fn; // the task may replace or stop its own entry
    task();
}

void BusyObject::tryAgain(const QString& key, bool immediately)
{
    auto it = m_retries.find(key);
    if (it == m_retries.end()) {
        if (m_verbose)
            qDebug() << "FAIL RetryKey not found" << key << "void BusyObject::tryAgain(const QString &, bool)";
        return;
    }
    if (m_verbose)
        qDebug() << "OK Trying again ..." << key << this << "void BusyObject::tryAgain(const QString &, bool)";

    RetryEntry& entry = it.value();
    discardTimer(entry);
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, entry.function);
    entry.timer = timer;

    if (immediately) {
        entry.delay = 1;
        const std::function<void()> task = entry.function; // may stop or restart its own retry
        task();
        return;
    }
    timer->start(nextRetryInterval(entry));
}

// Returns delay x unit, capped at the largest int instead of overflowing, and doubles the
// delay. The doubling stops once the cap is far exceeded so the delay itself cannot overflow.
int BusyObject::nextRetryInterval(RetryEntry& entry) const
{
    constexpr int maxInterval = std::numeric_limits<int>::max();
    const int interval = entry.delay > maxInterval / m_retryUnitMs
        ? maxInterval
        : static_cast<int>(entry.delay * m_retryUnitMs);
    if (entry.delay <= maxInterval)
        entry.delay *= 2;
    return interval;
}

void BusyObject::discardTimer(RetryEntry& entry)
{
    if (!entry.timer)
        return;
    entry.timer->stop();
    // May be the timer whose timeout is being delivered right now.
    entry.timer->deleteLater();
    entry.timer = nullptr;
}

void BusyObject::stopRetries(const QString& key)
{
    auto it = m_retries.find(key);
    if (it == m_retries.end()) {
        if (m_verbose)
            qDebug() << "FAIL RetryKey not found" << key << "void BusyObject::stopRetries(const QString &)";
        return;
    }
    if (m_verbose)
        qDebug() << "OK Stopping retries of" << key << "void BusyObject::stopRetries(const QString &)";
    discardTimer(it.value());
    m_retries.erase(it);
    idle();
}
