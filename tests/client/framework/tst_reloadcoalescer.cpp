// How a list reloads on pushes, step by step: a request reloads at once, requests while a reload
// is on its way make one more once it is answered (or its result has gone), and the busy object
// stays busy in between.

#include "foundation/asyncresult.h"
#include "foundation/busyobject.h"
#include "framework/reloadcoalescer.h"

#include <QPointer>
#include <QTest>

#include <vector>

class tst_ReloadCoalescer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void steps_data();
    void steps();
    void reloadWithoutResult();
};

void tst_ReloadCoalescer::steps_data()
{
    // Steps: r a request, a the answer of the reload on its way, g its result gone unanswered.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("reloads");
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("busy");
    QTest::newRow("a request reloads at once") << "r" << 1 << true << true;
    QTest::newRow("answered") << "ra" << 1 << false << false;
    QTest::newRow("a request after the answer") << "rar" << 2 << true << true;
    QTest::newRow("requests meanwhile wait") << "rrrr" << 1 << true << true;
    QTest::newRow("and make one more reload") << "rrrra" << 2 << true << true;
    QTest::newRow("which ends the burst") << "rrrraa" << 2 << false << false;
    QTest::newRow("a request during the second") << "rrarr" << 2 << true << true;
    QTest::newRow("makes a third") << "rrarra" << 3 << true << true;
    QTest::newRow("a result gone unanswered") << "rg" << 1 << false << false;
    QTest::newRow("lets the waiting reload go") << "rrg" << 2 << true << true;
}

void tst_ReloadCoalescer::steps()
{
    QFETCH(QString, steps);
    QFETCH(int, reloads);
    QFETCH(bool, running);
    QFETCH(bool, busy);

    QObject owner;
    BusyObject busyObject;
    std::vector<QPointer<AsyncResult>> results;
    // As a list's load: busy while its request is on its way.
    ReloadCoalescer coalescer(
        [&] {
            auto* result = new AsyncResult(&owner);
            busyObject.busyDuringObjectLifetime(result);
            results.emplace_back(result);
            return result;
        },
        &busyObject, &owner);

    for (const QChar step : steps) {
        QPointer<AsyncResult> last = results.empty() ? nullptr : results.back();
        if (step == QLatin1Char('r')) {
            coalescer.request();
        } else if (step == QLatin1Char('a')) {
            QVERIFY(last && !last->isFinished());
            last->setSuccess();
            last->setFinished();
        } else {
            QVERIFY(last);
            delete last.data();
        }
        // A result announces its end by a posted call, and then deletes itself later; the busy
        // object follows it.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Between a reload's answer and the next one the list never looks settled.
        if (step == QLatin1Char('a') && coalescer.isRunning())
            QVERIFY(busyObject.isBusy());
    }
    QCOMPARE(int(results.size()), reloads);
    QCOMPARE(coalescer.isRunning(), running);
    QCOMPARE(busyObject.isBusy(), busy);
}

void tst_ReloadCoalescer::reloadWithoutResult()
{
    // Without a session a list's load answers nothing: every request tries again.
    QObject owner;
    int reloads = 0;
    ReloadCoalescer coalescer(
        [&] {
            ++reloads;
            return nullptr;
        },
        nullptr, &owner);
    coalescer.request();
    coalescer.request();
    QCOMPARE(reloads, 2);
    QVERIFY(!coalescer.isRunning());
}

QTEST_GUILESS_MAIN(tst_ReloadCoalescer)
#include "tst_reloadcoalescer.moc"
