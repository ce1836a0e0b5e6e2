/*
 * Checks BusyObject, a nested busy counter that announces the change between idle and busy, runs
 * queued functions when the last count is released, and holds a count while a keyed task is being
 * retried. Recorder turns the signals and the notes of queued functions into one ordered list,
 * which the tests compare and empty step by step. The helpers look at the child timers of an
 * object to read the delay of a pending retry. Parents, tracked objects and owners are covered
 * too, including what happens when one of them is destroyed first.
 */
#include "foundation/busyobject.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <limits>

// Records every signal of one object, and whatever the test adds, into one ordered log, so a
// comparison proves both the order and that nothing else fired.
class Recorder
{
public:
    explicit Recorder(BusyObject* object, const QString& prefix = QString())
    {
        // Builds one slot per signal name. The inner lambda keeps the bare pointer, which is fine
        // for the string literals passed below.
        const auto record = [this, prefix](const char* name) {
            return [this, prefix, name]() { log << prefix + QLatin1String(name); };
        };
        QObject::connect(object, &BusyObject::beginUpdate, &m_context, record("beginUpdate"));
        QObject::connect(object, &BusyObject::endUpdate, &m_context, record("endUpdate"));
        QObject::connect(object, &BusyObject::isBusyChanged, &m_context, record("isBusyChanged"));
        QObject::connect(object, &BusyObject::beforeIdle, &m_context, record("beforeIdle"));
        QObject::connect(object, &BusyObject::aboutToBeDestroyed, &m_context, record("aboutToBeDestroyed"));
        QObject::connect(object, &BusyObject::verboseChanged, &m_context, record("verboseChanged"));
    }

    // Makes a function that logs entry when it runs. It refers to this recorder, so the recorder
    // must still exist whenever the function is called.
    std::function<void()> note(const QString& entry)
    {
        return [this, entry]() { log << entry; };
    }

    // Returns the log and leaves it empty, so each comparison covers just what happened since the
    // last call.
    QStringList take()
    {
        QStringList out;
        out.swap(log);
        return out;
    }

    QStringList log;

private:
    // Context of the connections. It is declared after log and therefore destroyed first, which
    // cuts the connections before the list they write to goes away.
    QObject m_context;
};

// Stopped timers can remain as children for a while before they are deleted, so only the active
// ones count as a pending retry.
static QList<QTimer*> activeTimers(const BusyObject& object)
{
    QList<QTimer*> active;
    for (QTimer* timer : object.findChildren<QTimer*>()) {
        if (timer->isActive())
            active << timer;
    }
    return active;
}

// Returns the delay in milliseconds if exactly one timer is active. Otherwise the result is the
// negated number of timers: 0 for none, -2 for two, so a stray second timer fails a comparison
// with an expected delay.
static int pendingInterval(const BusyObject& object)
{
    const QList<QTimer*> active = activeTimers(object);
    return active.size() == 1 ? active.first()->interval() : -active.size();
}

// Announces one expected "already idle" line. Call it before the idle() that prints the line and
// once per line, since QtTest fails a test whose announced message does not arrive.
static void expectAlreadyIdle()
{
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^BusyObject\\(0x[0-9a-f]+\\) already idle$")));
}

class TestBusyObject : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void busyIdleSequence();
    void multiCalls_data();
    void multiCalls();
    void finalIdleOrder();
    void runNowWhenIdle();
    void beforeIdleFunctionKeepsBusy();
    void childTree();
    void childConnectedTwice();
    void objectLifetime();
    void destroyingBusyObject();
    void ownerDeletesLater();
    void ownerGoneRunsNoQueuedWork();
    void functionDestroyingOwnerEndsTheTurn();
    void verboseLines();
    void timedRetriesDouble();
    void immediateRetryResetsDelay();
    void retryOnBusyObjectWaitsForBeforeIdle();
    void rerunningKeyReplacesEntry();
    void sameKeyQueuedTwice();
    void longRetrySeriesIsCapped();
};

void TestBusyObject::busyIdleSequence()
{
    BusyObject object;
    Recorder rec(&object);
    QCOMPARE(object.property("isBusy").toBool(), false);

    // busy() returns true when it takes the count from 0 to 1. The second call goes from 1 to 2,
    // returns false and emits nothing.
    QCOMPARE(object.busy(), true);
    QCOMPARE(rec.take(), QStringList({"beginUpdate", "isBusyChanged"}));
    QCOMPARE(object.busy(), false);
    QCOMPARE(object.idle(), false);
    QCOMPARE(rec.take(), QStringList());
    QCOMPARE(object.count(), 1);
    QCOMPARE(object.property("isBusy").toBool(), true);
    QCOMPARE(object.idle(), true);
    // beforeIdle comes while the object is still busy; isBusyChanged and endUpdate follow once it
    // is idle.
    QCOMPARE(rec.take(), QStringList({"beforeIdle", "isBusyChanged", "endUpdate"}));

    expectAlreadyIdle();
    // One release too many returns true, because the object is idle, and leaves the count at 0
    // instead of taking it below.
    QCOMPARE(object.idle(), true);
    QCOMPARE(object.count(), 0);
    QCOMPARE(rec.take(), QStringList());
}

void TestBusyObject::multiCalls_data()
{
    QTest::addColumn<int>("busyCount");
    QTest::addColumn<bool>("busyResult");
    QTest::addColumn<int>("idleCount");
    QTest::addColumn<bool>("idleResult");
    QTest::addColumn<int>("countAfter");
    QTest::addColumn<int>("alreadyIdleLines");

    // Zero and negative counts change nothing and return false, for idleMulti() even though the
    // object is idle.
    QTest::newRow("none") << 0 << false << 0 << false << 0 << 0;
    QTest::newRow("negative") << -2 << false << -1 << false << 0 << 0;
    QTest::newRow("partly released") << 3 << true << 2 << false << 1 << 0;
    QTest::newRow("exactly released") << 3 << true << 3 << true << 0 << 0;
    // The first release takes the count from 1 to 0; the second finds it at 0, prints the line and
    // still yields true.
    QTest::newRow("over-released") << 1 << true << 2 << true << 0 << 1;
}

void TestBusyObject::multiCalls()
{
    QFETCH(int, busyCount);
    QFETCH(bool, busyResult);
    QFETCH(int, idleCount);
    QFETCH(bool, idleResult);
    QFETCH(int, countAfter);
    QFETCH(int, alreadyIdleLines);

    BusyObject object;
    QCOMPARE(object.busyMulti(busyCount), busyResult);
    for (int i = 0; i < alreadyIdleLines; ++i)
        expectAlreadyIdle();
    QCOMPARE(object.idleMulti(idleCount), idleResult);
    QCOMPARE(object.count(), countAfter);
}

void TestBusyObject::finalIdleOrder()
{
    BusyObject object;
    Recorder rec(&object);
    object.busyMulti(2);
    rec.take();

    object.runBeforeIdle(rec.note("before 1"));
    object.runBeforeIdle([&]() {
        rec.log << "before 2";
        // Queued during the stage: waits for the next final idle().
        object.runBeforeIdle(rec.note("before late"));
    });
    // An empty function is accepted and skipped; it adds nothing to the sequence checked below.
    object.runBeforeIdle(std::function<void()>());
    object.runWhenIdle(rec.note("idle 1"));
    object.runWhenIdle([&]() {
        rec.log << "idle 2";
        // Idle by now: runs at once, still before endUpdate().
        object.runWhenIdle(rec.note("idle nested"));
    });

    // The count goes from 2 to 1, so none of the queued functions may run yet.
    QCOMPARE(object.idle(), false);
    QCOMPARE(rec.take(), QStringList());
    QCOMPARE(object.idle(), true);
    QCOMPARE(rec.take(),
             QStringList({"beforeIdle", "before 1", "before 2", "isBusyChanged", "idle 1", "idle 2",
                          "idle nested", "endUpdate"}));

    // A second busy phase shows that the function queued during the earlier stage was kept, and
    // that the functions that already ran are not repeated.
    object.busy();
    object.idle();
    QCOMPARE(rec.take(),
             QStringList({"beginUpdate", "isBusyChanged", "beforeIdle", "before late", "isBusyChanged",
                          "endUpdate"}));
}

// On an idle object both calls run their function before they return, without touching the count
// or emitting a signal.
void TestBusyObject::runNowWhenIdle()
{
    BusyObject object;
    Recorder rec(&object);
    object.runBeforeIdle(rec.note("before"));
    object.runWhenIdle(rec.note("idle"));
    QCOMPARE(rec.take(), QStringList({"before", "idle"}));
    QCOMPARE(object.count(), 0);
}

void TestBusyObject::beforeIdleFunctionKeepsBusy()
{
    BusyObject object;
    Recorder rec(&object);
    object.busy();
    rec.take();

    int runs = 0;
    // The count is still 1 while this function runs. Its busy() makes it 2 and the release in
    // progress brings it back to 1, so idle() returns false and the idle function stays queued.
    object.runBeforeIdle([&]() {
        ++runs;
        object.busy();
    });
    object.runWhenIdle(rec.note("idle"));

    QCOMPARE(object.idle(), false);
    QCOMPARE(object.count(), 1);
    QCOMPARE(runs, 1);
    QCOMPARE(rec.take(), QStringList({"beforeIdle"}));

    QCOMPARE(object.idle(), true);
    // The function was used up in the first stage, so the repeated beforeIdle stage does not run
    // it again and the object can become idle.
    QCOMPARE(runs, 1);
    QCOMPARE(rec.take(), QStringList({"beforeIdle", "isBusyChanged", "idle", "endUpdate"}));
}

void TestBusyObject::childTree()
{
    BusyObject parent;
    BusyObject child;
    Recorder rec(&parent, QStringLiteral("parent "));

    child.busyMulti(3);
    // Connecting a child that is already busy counts at once, and as one, although the child's own
    // count is 3.
    parent.connectBusyObject(&child);
    QCOMPARE(parent.count(), 1);
    child.idleMulti(2);
    // The child went from 3 to 1 and is still busy, so the parent keeps its count.
    QCOMPARE(parent.count(), 1);
    QCOMPARE(child.idle(), true);
    QCOMPARE(parent.count(), 0);
    QCOMPARE(rec.take(),
             QStringList({"parent beginUpdate", "parent isBusyChanged", "parent beforeIdle",
                          "parent isBusyChanged", "parent endUpdate"}));

    // Disconnecting a busy child gives back exactly its one count.
    parent.busy();
    child.busyMulti(2);
    QCOMPARE(parent.count(), 2);
    parent.disconnectBusyObject(&child);
    QCOMPARE(parent.count(), 1);
    child.idleMulti(2);
    // After the disconnect the child becomes idle and busy again without any effect on the parent.
    child.busy();
    QCOMPARE(parent.count(), 1);

    // Null children are ignored by both calls.
    parent.connectBusyObject(nullptr);
    parent.disconnectBusyObject(nullptr);
    QCOMPARE(parent.count(), 1);
}

void TestBusyObject::childConnectedTwice()
{
    BusyObject parent;
    BusyObject first;
    BusyObject second;
    // A child listed twice is connected twice: first adds 2 to the parent, second adds 1, and when
    // first becomes idle both of its counts are given back, 3 to 1.
    parent.connectBusyObjects({&first, &second, &first});

    first.busy();
    QCOMPARE(parent.count(), 2);
    second.busy();
    QCOMPARE(parent.count(), 3);
    first.idle();
    QCOMPARE(parent.count(), 1);
    second.idle();
    QCOMPARE(parent.isBusy(), false);
}

void TestBusyObject::objectLifetime()
{
    BusyObject object;
    Recorder rec(&object);
    object.busyDuringObjectLifetime(nullptr);
    QCOMPARE(object.count(), 0);

    auto* first = new QObject;
    auto* second = new QObject;
    object.busyDuringObjectLifetime(first);
    object.busyDuringObjectLifetime(second);
    QCOMPARE(object.count(), 2);
    // Each tracked object holds one count until it is destroyed, in any order. The count passes
    // from 2 through 1 to 0, so there is one busy phase and one set of signals.
    delete second;
    QCOMPARE(object.count(), 1);
    delete first;
    QCOMPARE(object.count(), 0);
    QCOMPARE(rec.take(),
             QStringList({"beginUpdate", "isBusyChanged", "beforeIdle", "isBusyChanged", "endUpdate"}));

    // A tracked object that outlives the busy object must not reach the dead object.
    auto* survivor = new QObject;
    {
        BusyObject shortLived;
        shortLived.busyDuringObjectLifetime(survivor);
    }
    delete survivor;
}

void TestBusyObject::destroyingBusyObject()
{
    BusyObject parent;
    Recorder parentRec(&parent, QStringLiteral("parent "));
    auto* child = new BusyObject;
    Recorder childRec(child, QStringLiteral("child "));
    parent.connectBusyObject(child);

    child->busy();
    int runs = 0;
    // The count is 1 here. The release below starts the task, whose retry entry takes a count of
    // its own, so the child stays at 1 afterwards; the next busy() makes it 2.
    child->runWithRetries(QStringLiteral("k"), [&]() { ++runs; });  // queued: child is busy
    child->idle();                                                  // starts the retry
    QCOMPARE(runs, 1);
    child->busy();
    // Starts a timer for the retry but adds no count, since the retry entry already holds one.
    child->tryAgain(QStringLiteral("k"), false);
    QPointer<QTimer> timer = activeTimers(*child).value(0);
    QVERIFY(timer);
    QCOMPARE(child->count(), 2);
    child->runBeforeIdle([&]() { ++runs; });
    child->runWhenIdle([&]() { ++runs; });
    parentRec.take();
    childRec.take();

    // Deleting with a count of 2 emits the closing signals once, removes the timer, drops both
    // queued functions (runs stays 1) and gives the parent its count back.
    delete child;
    QCOMPARE(runs, 1);
    QVERIFY(timer.isNull());
    QCOMPARE(childRec.take(), QStringList({"child beforeIdle", "child isBusyChanged", "child endUpdate"}));
    QCOMPARE(parent.count(), 0);
    QCOMPARE(parentRec.take(),
             QStringList({"parent beforeIdle", "parent isBusyChanged", "parent endUpdate"}));
}

void TestBusyObject::ownerDeletesLater()
{
    auto* owner = new QObject;
    QPointer<BusyObject> object = new BusyObject(owner);
    // The constructor argument is not used as the QObject parent. The object is tied to its owner
    // in another way, so it outlives the delete below until its deferred deletion is carried out.
    QCOMPARE(object->parent(), nullptr);
    delete owner;
    QVERIFY(object);
    // Carries out the deferred deletion here, without returning to an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(object.isNull());
}

void TestBusyObject::ownerGoneRunsNoQueuedWork()
{
    // An editor's busy object waits for a child (a request answered later) with work queued
    // that uses the editor; the editor goes before the child ends.
    auto* owner = new QObject;
    QPointer<BusyObject> object = new BusyObject(owner);
    BusyObject child;
    object->connectBusyObject(&child);
    child.busy();
    int ran = 0;
    object->runWhenIdle([&ran] { ++ran; });
    object->runBeforeIdle([&ran] { ++ran; });
    delete owner;
    QVERIFY(object);

    // The last count is released after the owner is gone: the object becomes idle, but both queued
    // functions are dropped, as they may use the owner.
    QCOMPARE(child.idle(), true);
    QCOMPARE(object->count(), 0);
    // With a living owner this would run at once, because the object is idle; now it is ignored as
    // well.
    object->runWhenIdle([&ran] { ++ran; });
    QCOMPARE(ran, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(object.isNull());
}

void TestBusyObject::functionDestroyingOwnerEndsTheTurn()
{
    auto* owner = new QObject;
    auto* object = new BusyObject(owner);
    object->busy();
    QStringList ran;
    // Deletes the owner from inside the stage that is running. The object must last until idle()
    // has returned, which the deferred deletion ensures, and the functions still queued must not
    // run.
    object->runWhenIdle([&ran, &owner] {
        ran << "first";
        delete owner;
        owner = nullptr;
    });
    object->runWhenIdle([&ran] { ran << "second"; });
    object->idle();
    QCOMPARE(ran, QStringList({"first"}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestBusyObject::verboseLines()
{
    QStringList lines;
    // A message handler is a plain function pointer, so the lambda cannot capture lines and
    // reaches the list through this static pointer.
    static QStringList* sink = nullptr;
    sink = &lines;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtDebugMsg)
                *sink << text;
        });

    BusyObject object;
    Recorder rec(&object);
    const QString self = QStringLiteral("BusyObject(0x%1)").arg(quintptr(&object), 0, 16);
    const QString key = QStringLiteral("k");

    // While verbose is off, unknown keys and count changes print nothing.
    object.tryAgain(key, false);
    object.stopRetries(key);
    object.busy();
    object.idle();
    QCOMPARE(lines, QStringList());

    object.setVerbose(true);
    // Setting the same value again emits no verboseChanged; the 2 counted at the end are one for
    // on and one for off.
    object.setVerbose(true);
    QCOMPARE(object.property("verbose").toBool(), true);
    object.tryAgain(key, false);
    object.stopRetries(key);
    object.busy();
    // The object is busy, so the task waits for the idle() below. That explains the order of the
    // lines: "idle 1" is followed by "busy 1", the count taken by the retry entry during the
    // stage.
    object.runWithRetries(key, []() {});
    object.idle();
    object.tryAgain(key, true);
    object.stopRetries(key);
    object.idle();
    object.setVerbose(false);
    // Put back before the comparison, so that a failure is reported in the usual way and not added
    // to lines.
    qInstallMessageHandler(previous);

    // The number in a busy or idle line is the count before the call: the first busy() prints 0,
    // and the surplus idle() prints 0 and then "already idle".
    QCOMPARE(lines, QStringList({
        QStringLiteral("FAIL RetryKey not found \"k\" void BusyObject::tryAgain(const QString &, bool)"),
        QStringLiteral("FAIL RetryKey not found \"k\" void BusyObject::stopRetries(const QString &)"),
        self + QStringLiteral(" busy 0"),
        self + QStringLiteral(" idle 1"),
        self + QStringLiteral(" busy 1"),
        QStringLiteral("OK Trying again ... \"k\" ") + self
            + QStringLiteral(" void BusyObject::tryAgain(const QString &, bool)"),
        QStringLiteral("OK Stopping retries of \"k\" void BusyObject::stopRetries(const QString &)"),
        self + QStringLiteral(" idle 1"),
        self + QStringLiteral(" idle 0"),
        self + QStringLiteral(" already idle"),
    }));
    QCOMPARE(rec.log.count(QStringLiteral("verboseChanged")), 2);
}

void TestBusyObject::timedRetriesDouble()
{
    BusyObject object;
    Recorder rec(&object);
    object.setRetryUnitMs(2);
    const QString key = QStringLiteral("upload");

    int runs = 0;
    QList<int> intervals;
    // Runs 1 to 3 each ask for another attempt and note its delay: 2, 4 and 8 ms with the unit of
    // 2. Run 4 stops the series from inside the task.
    object.runWithRetries(key, [&]() {
        ++runs;
        if (runs < 4) {
            object.tryAgain(key, false);
            intervals << pendingInterval(object);
        } else {
            object.stopRetries(key);
        }
    });
    QCOMPARE(runs, 1);
    QCOMPARE(object.count(), 1);
    QTRY_COMPARE(runs, 4);
    QCOMPARE(intervals, QList<int>({2, 4, 8}));
    QCOMPARE(object.count(), 0);
    QVERIFY(!object.isRetrying(key));
    // The retry entry keeps its count between attempts, so four runs make a single busy phase.
    QCOMPARE(rec.take(),
             QStringList({"beginUpdate", "isBusyChanged", "beforeIdle", "isBusyChanged", "endUpdate"}));
    // The timers are gone only after the event loop has run, hence the retrying check.
    QTRY_COMPARE(object.findChildren<QTimer*>().size(), 0);
    QCOMPARE(runs, 4);
}

void TestBusyObject::immediateRetryResetsDelay()
{
    BusyObject object;
    const QString key = QStringLiteral("sync");
    int runs = 0;
    object.runWithRetries(key, [&]() { ++runs; });

    // The task never calls tryAgain() itself here, and no timer gets to fire. Each call replaces
    // the pending timer and doubles the delay, starting from the default unit of 1000 ms.
    object.tryAgain(key, false);
    QCOMPARE(pendingInterval(object), 1000);
    object.tryAgain(key, false);
    QCOMPARE(pendingInterval(object), 2000);
    object.tryAgain(key, false);
    QCOMPARE(pendingInterval(object), 4000);
    QCOMPARE(runs, 1);

    // An immediate retry runs the task inside the call, cancels the pending timer and starts the
    // delay over, so the next timed attempt is back at 1000 and not 8000.
    object.tryAgain(key, true);
    QCOMPARE(runs, 2);
    QCOMPARE(pendingInterval(object), 0);     // the pending timed attempt is gone
    object.tryAgain(key, false);
    QCOMPARE(pendingInterval(object), 1000);

    // An unknown key runs nothing.
    object.tryAgain(QStringLiteral("other"), true);
    QCOMPARE(runs, 2);

    object.stopRetries(key);
    QCOMPARE(object.count(), 0);
    QCOMPARE(pendingInterval(object), 0);
    // Stopping a key twice must not release a second count.
    object.stopRetries(key);
    QCOMPARE(object.count(), 0);
}

void TestBusyObject::retryOnBusyObjectWaitsForBeforeIdle()
{
    BusyObject object;
    object.busy();
    Recorder rec(&object);
    const QString key = QStringLiteral("k");

    object.runWithRetries(key, rec.note("task"));
    // An empty function is ignored and does not replace the task queued under the same key.
    object.runWithRetries(key, std::function<void()>());
    QCOMPARE(rec.take(), QStringList());
    // A queued task is not retrying yet; it becomes so when the before-idle stage starts it.
    QVERIFY(!object.isRetrying(key));

    // The started task takes a count before this release is complete, 1 to 2 to 1, so the object
    // stays busy.
    QCOMPARE(object.idle(), false);
    QCOMPARE(object.count(), 1);
    QVERIFY(object.isRetrying(key));
    QCOMPARE(rec.take(), QStringList({"beforeIdle", "task"}));

    // The retry held the last count, so stopping it goes through the whole idle sequence.
    object.stopRetries(key);
    QCOMPARE(rec.take(), QStringList({"beforeIdle", "isBusyChanged", "endUpdate"}));
}

void TestBusyObject::rerunningKeyReplacesEntry()
{
    BusyObject object;
    object.setRetryUnitMs(1);
    Recorder rec(&object);
    const QString key = QStringLiteral("k");

    // Only the old run keeps the object busy: the new one replaces it at once, without an
    // idle phase in between.
    object.runWithRetries(key, rec.note("old"));
    object.tryAgain(key, false);
    QPointer<QTimer> oldTimer = activeTimers(object).value(0);
    QVERIFY(oldTimer);
    object.runWithRetries(key, rec.note("new"));
    QCOMPARE(object.count(), 1);
    // The old timer is stopped at once but still exists, so it can be asked; it is deleted later
    // from the event loop.
    QVERIFY(!oldTimer->isActive());
    QCOMPARE(rec.take(), QStringList({"beginUpdate", "isBusyChanged", "old", "new"}));

    // The replacement starts with a fresh delay; the old timer never fires.
    object.tryAgain(key, false);
    QCOMPARE(pendingInterval(object), 1);
    // Reads log directly: the macro evaluates its argument repeatedly, and take() would empty the
    // list each time.
    QTRY_COMPARE(rec.log, QStringList({"new"}));
    QTRY_VERIFY(oldTimer.isNull());
    rec.take();

    // Other work keeps the object busy: the old run stops now, the new one waits for the
    // before-idle stage like any run on a busy object.
    object.busy();
    object.tryAgain(key, false);
    oldTimer = activeTimers(object).value(0);
    object.runWithRetries(key, rec.note("third"));
    QVERIFY(!oldTimer->isActive());
    QVERIFY(!object.isRetrying(key));
    // The count was 2, one for busy() and one for the retry. Replacing the run released the
    // retry's count, and the new one takes its own when it starts.
    QCOMPARE(object.count(), 1);
    QCOMPARE(rec.take(), QStringList());
    QCOMPARE(object.idle(), false);
    QCOMPARE(rec.take(), QStringList({"beforeIdle", "third"}));

    object.stopRetries(key);
    QCOMPARE(object.count(), 0);
    QCOMPARE(rec.take(), QStringList({"beforeIdle", "isBusyChanged", "endUpdate"}));
}

void TestBusyObject::sameKeyQueuedTwice()
{
    BusyObject object;
    Recorder rec(&object);
    const QString key = QStringLiteral("k");
    object.busy();
    // The first task leaves a timer pending when the second starts in the same stage. The second
    // replaces it under that key, so the timer is stopped and a single count remains.
    object.runWithRetries(key, [&]() {
        rec.log << "first";
        object.tryAgain(key, false);
    });
    object.runWithRetries(key, rec.note("second"));
    rec.take();

    QCOMPARE(object.idle(), false);
    QCOMPARE(object.count(), 1);
    QCOMPARE(pendingInterval(object), 0);
    QCOMPARE(rec.take(), QStringList({"beforeIdle", "first", "second"}));
    object.stopRetries(key);
    QCOMPARE(object.count(), 0);
}

void TestBusyObject::longRetrySeriesIsCapped()
{
    BusyObject object;
    const QString key = QStringLiteral("k");
    object.runWithRetries(key, []() {});
    QList<int> intervals;
    // Forty doublings would overflow int. Delay i is 1000 * 2^i ms until i = 21; the next would be
    // 4194304000, so from there the delay stays at the largest int instead of wrapping.
    for (int i = 0; i < 40; ++i) {
        object.tryAgain(key, false);
        intervals << pendingInterval(object);
    }
    QCOMPARE(intervals.at(0), 1000);
    QCOMPARE(intervals.at(21), 2097152000);       // 2^21 s, the last one that fits
    QCOMPARE(intervals.at(22), std::numeric_limits<int>::max());
    QCOMPARE(intervals.at(39), std::numeric_limits<int>::max());
    object.stopRetries(key);
}

QTEST_GUILESS_MAIN(TestBusyObject)
#include "tst_busyobject.moc"
