#pragma once

#include "vessa_export.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <initializer_list>

class QTimer;

// Busy/idle reference count of a piece of work in progress.
//
// Every unit of work calls busy() when it starts and idle() when it ends; the object signals the
// transitions between "nothing running" and "something running". Around the final idle() it runs
// two queues: before-idle functions (the object still counts as busy, so they may start more
// work) and when-idle functions (the object is idle by then). Emission order of a final idle():
// beforeIdle(), before-idle functions, isBusyChanged(), when-idle functions, endUpdate().
//
// Objects form trees with connectBusyObject(): a parent holds exactly one count for each
// connection to a busy child. Keyed retries keep the object busy from runWithRetries() until
// stopRetries(); the task itself calls tryAgain() on failure and stopRetries() when done.
//
// Main thread only; no locking. The object never has a QObject parent: constructed with an
// owner it deletes itself later when the owner is destroyed, otherwise its creator owns it.
// When the owner is destroyed, both queues and pending retries are dropped unrun at once and
// nothing is queued or run any more, also not the rest of a turn whose function destroyed the
// owner. Destroying a busy object drops both queues unrun, then releases every count, so
// connected parents still receive endUpdate().
class VESSA_EXPORT BusyObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged FINAL)
    Q_PROPERTY(bool verbose READ verbose WRITE setVerbose NOTIFY verboseChanged FINAL)

public:
    // Length of one retry delay step in milliseconds: a timed retry waits delay x unit, with the
    // delay starting at 1 and doubling (1, 2, 4, ... units). The resulting interval is capped at
    // the largest int value instead of overflowing.
    static constexpr int DefaultRetryUnitMs = 1000;

    explicit BusyObject(QObject* owner = nullptr);
    ~BusyObject() override;

    bool isBusy() const { return m_count > 0; }
    int count() const { return m_count; }
    bool verbose() const { return m_verbose; }
    void setVerbose(bool on);

    // Values below 1 are taken as 1. Affects timers started after the call only.
    void setRetryUnitMs(int ms);
    int retryUnitMs() const { return m_retryUnitMs; }

    // Busy: queued to run in the next final idle(). Idle: called before returning.
    // Empty functions are ignored.
    void runBeforeIdle(const std::function<void()>& fn);
    void runWhenIdle(const std::function<void()>& fn);

    // Holds one count until `object` is destroyed. Null is ignored.
    void busyDuringObjectLifetime(QObject* object);

    // Connecting the same object twice makes two connections, each holding its own count.
    Q_INVOKABLE void connectBusyObject(BusyObject* other);
    void connectBusyObjects(std::initializer_list<BusyObject*> others);
    // Removes every connection between the two objects in both directions and releases one count
    // if `other` is busy.
    Q_INVOKABLE void disconnectBusyObject(BusyObject* other);

    // Starts `fn` under `key` (at once when idle, otherwise in the before-idle stage) and holds
    // one count until stopRetries(key). A retry already running under `key` is stopped first
    // (its pending timer never fires, its count is released); the object does not pass through
    // idle in between, and the new run starts at once unless other work keeps the object busy.
    // Empty functions are ignored.
    void runWithRetries(const QString& key, const std::function<void()>& fn);
    // Runs the task of `key` again: at once (and resets the delay), or after the current delay,
    // which then doubles. Replaces a pending timed attempt. Unknown keys are ignored.
    void tryAgain(const QString& key, bool immediately);
    // Ends the retry of `key`, drops its pending attempt and releases its count.
    void stopRetries(const QString& key);
    bool isRetrying(const QString& key) const { return m_retries.contains(key); }

public Q_SLOTS:
    // True when this call made the object busy.
    bool busy();
    // Calls busy() `count` times (none for count <= 0); true when any call returned true.
    bool busyMulti(int count);
    // True when the object is idle afterwards, also when it already was.
    bool idle();
    // Calls idle() `count` times; true when any call returned true.
    bool idleMulti(int count);

Q_SIGNALS:
    void beginUpdate();
    void endUpdate();
    void isBusyChanged();
    void beforeIdle();
    // For receivers that want a notice before teardown; this class does not emit it itself.
    void aboutToBeDestroyed();
    void verboseChanged();

private:
    struct RetryEntry
    {
        std::function<void()> function;
        qint64 delay = 1;       // in retry units
        QPointer<QTimer> timer; // child of this object; null until the first tryAgain()
    };

    using Queue = QList<std::function<void()>>;

    void startRetry(const QString& key, const std::function<void()>& fn);
    int nextRetryInterval(RetryEntry& entry) const;
    void runQueue(Queue& queue);
    void onOwnerDestroyed();
    // Runs fn at once while idle, otherwise appends it to queue.
    void runOrQueue(Queue& queue, const std::function<void()>& fn);
    static void discardTimer(RetryEntry& entry);

    int m_count = 0;
    bool m_ownerGone = false;
    bool m_verbose = false;
    int m_retryUnitMs = DefaultRetryUnitMs;
    Queue m_whenIdle;
    Queue m_beforeIdle;
    QMap<QString, RetryEntry> m_retries;
};
