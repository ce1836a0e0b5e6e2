/*
 * Checks the life of an AsyncResult: values and flags are stored first, then setFinished()
 * schedules a finished() signal that arrives from the event loop, after which the object deletes
 * itself. Signal spies count the change signals, and QPointer shows when the object is gone. Tests
 * that expect delivery must let the event loop run, while the others remove the object before it
 * can be delivered.
 */
#include "foundation/asyncresult.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

class TestAsyncResult : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstNonNullValueWins();
    void flagsAreSetOnce();
    void finishedIsDeliveredLaterAndDeletes();
    void deletedBeforeDeliveryEmitsNothing();
    void finishWithoutSuccessReadsError();
};

void TestAsyncResult::firstNonNullValueWins()
{
    auto* result = new AsyncResult(this);
    QSignalSpy resultSpy(result, &AsyncResult::jsonResultChanged);
    QSignalSpy errorSpy(result, &AsyncResult::jsonErrorChanged);

    QCOMPARE(result->jsonResult(), QJsonValue());
    result->setJsonResult(QJsonValue());             // a JSON null still counts as null
    result->setJsonResult(QStringLiteral("first"));
    result->setJsonResult(QStringLiteral("second"));
    result->setResult(42);
    // The null and "first" each emit a change; "second" and 42 come after a non-null value and are
    // dropped without a signal. This also shows that setResult() and setJsonResult() fill the same
    // slot.
    QCOMPARE(resultSpy.count(), 2);
    QCOMPARE(result->jsonResult(), QJsonValue(QStringLiteral("first")));

    result->setError(QString());                     // a null string counts as null too
    result->setJsonError(QStringLiteral("guid_not_found"));
    result->setJsonError(QStringLiteral("other"));
    QCOMPARE(errorSpy.count(), 2);
    QCOMPARE(result->jsonError(), QJsonValue(QStringLiteral("guid_not_found")));
    // This result is never finished, so it would not delete itself; without this line it would
    // stay until the test object, its parent, is destroyed.
    delete result;
}

void TestAsyncResult::flagsAreSetOnce()
{
    AsyncResult result;
    QSignalSpy successSpy(&result, &AsyncResult::successChanged);
    QSignalSpy finishedChangedSpy(&result, &AsyncResult::finishedChanged);
    QSignalSpy finishedSpy(&result, &AsyncResult::finished);

    result.setSuccess();
    result.setSuccess();
    result.setFinished();
    result.setFinished();
    QCOMPARE(successSpy.count(), 1);
    QCOMPARE(finishedChangedSpy.count(), 1);
    QVERIFY(result.isSuccess());
    QVERIFY(result.isFinished());
    QCOMPARE(result.property("finished").toBool(), true);
    QCOMPARE(finishedSpy.count(), 0);               // delivery is deferred
    // Not delivered here: the stack object must not reach its deleteLater.
    QCoreApplication::removePostedEvents(&result);
}

void TestAsyncResult::finishedIsDeliveredLaterAndDeletes()
{
    QPointer<AsyncResult> result = new AsyncResult;
    result->setJsonResult(7);
    result->setSuccess();
    result->setFinished();

    // A receiver connected after setFinished() but before the event loop runs still gets it.
    int deliveries = 0;
    QJsonValue seen;
    // The handler reads the value through the QPointer, so the object must still exist while
    // finished() is being delivered.
    connect(result, &AsyncResult::finished, this, [&]() {
        ++deliveries;
        seen = result->jsonResult();
    });
    QCOMPARE(deliveries, 0);
    QTRY_VERIFY(result.isNull());
    QCOMPARE(deliveries, 1);
    QCOMPARE(seen, QJsonValue(7));
}

void TestAsyncResult::deletedBeforeDeliveryEmitsNothing()
{
    auto* owner = new QObject;
    auto* result = new AsyncResult(owner);
    int deliveries = 0;
    connect(result, &AsyncResult::finished, this, [&]() { ++deliveries; });
    result->setFinished();
    delete owner;
    QCoreApplication::processEvents();
    // The second pass gives work that was posted during the first one a chance to run as well.
    QCoreApplication::processEvents();
    QCOMPARE(deliveries, 0);
}

void TestAsyncResult::finishWithoutSuccessReadsError()
{
    QPointer<AsyncResult> result = new AsyncResult;
    // Starts as true so that the false checked below can come only from the handler.
    bool success = true;
    QJsonValue error;
    connect(result, &AsyncResult::finished, this, [&]() {
        success = result->isSuccess();
        error = result->jsonError();
    });
    result->setJsonError(QStringLiteral("timeout"));
    result->setFinished();
    QTRY_VERIFY(result.isNull());
    QCOMPARE(success, false);
    QCOMPARE(error, QJsonValue(QStringLiteral("timeout")));
}

QTEST_GUILESS_MAIN(TestAsyncResult)
#include "tst_asyncresult.moc"
