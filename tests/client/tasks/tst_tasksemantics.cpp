// The task vocabulary read from the application's status and priority registries: every server
// name the client knows, and the texts that name none.

#include "support/orvoaccount.h"
#include "tasks/tasksemantics.h"

#include <QTest>

// Checks the translation between the server's status and priority texts and the TaskSemantics
// values. QTest runs initTestCase() ahead of the other slots, so the lookups through the shared
// instance() find the application installed. The data functions then feed status() and priority()
// one row per run. Statuses are checked in both directions, priorities only from text to value,
// and a text that matches nothing must give None or Unknown.
class tst_TaskSemantics : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void status_data();
    void status();
    void noValueForNoneOrSeveralStatuses();
    void priority_data();
    void priority();
};

void tst_TaskSemantics::initTestCase()
{
    // Before the first instance(): the tables are read once.
    OrvoAccount::installApplication();
}

void tst_TaskSemantics::status_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("status");
    QTest::newRow("open") << "open" << int(TaskSemantics::Open);
    QTest::newRow("pending") << "pending" << int(TaskSemantics::InProgress);
    QTest::newRow("review") << "review" << int(TaskSemantics::ForReview);
    QTest::newRow("paused") << "paused" << int(TaskSemantics::Paused);
    QTest::newRow("closed") << "closed" << int(TaskSemantics::Closed);
    QTest::newRow("deferred") << "deferred" << int(TaskSemantics::Deferred);
    QTest::newRow("deprecated") << "deprecated" << int(TaskSemantics::Deprecated);
    // Statuses of other entities, other capitalisation, nothing.
    QTest::newRow("planned") << "planned" << int(TaskSemantics::None);
    QTest::newRow("paid") << "paid" << int(TaskSemantics::None);
    QTest::newRow("Open") << "Open" << int(TaskSemantics::None);
    QTest::newRow("empty") << "" << int(TaskSemantics::None);
}

// Rows that expect None skip the way back, since the original text is lost: "paid" becomes None,
// and None turns back into an empty string.
void tst_TaskSemantics::status()
{
    QFETCH(QString, value);
    QFETCH(int, status);
    QCOMPARE(int(TaskSemantics::instance()->statusFromValue(value)), status);
    // And back, for the names of task statuses.
    if (status != TaskSemantics::None)
        QCOMPARE(TaskSemantics::valueFromStatus(TaskSemantics::Status(status)), value);
}

void tst_TaskSemantics::noValueForNoneOrSeveralStatuses()
{
    // QString compares null and empty as equal, so these checks accept either.
    QCOMPARE(TaskSemantics::valueFromStatus(TaskSemantics::None), QString());
    // Two statuses joined as bits match no single enumerator, so there is no one name to return.
    QCOMPARE(TaskSemantics::valueFromStatus(TaskSemantics::Status(TaskSemantics::Open | TaskSemantics::InProgress)),
             QString());
    // A single bit, yet still no text: having just one bit set is not enough to name a status.
    QCOMPARE(TaskSemantics::valueFromStatus(TaskSemantics::Status(128)), QString());
}

void tst_TaskSemantics::priority_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("priority");
    QTest::newRow("low") << "low" << int(TaskSemantics::Low);
    QTest::newRow("normal") << "normal" << int(TaskSemantics::Normal);
    QTest::newRow("high") << "high" << int(TaskSemantics::High);
    QTest::newRow("critical") << "critical" << int(TaskSemantics::Critical);
    // Case matters: "high" gives High two rows up, while "High" gives Unknown.
    QTest::newRow("High") << "High" << int(TaskSemantics::Unknown);
    QTest::newRow("empty") << "" << int(TaskSemantics::Unknown);
}

void tst_TaskSemantics::priority()
{
    QFETCH(QString, value);
    QFETCH(int, priority);
    QCOMPARE(int(TaskSemantics::instance()->priorityFromValue(value)), priority);
}

QTEST_MAIN(tst_TaskSemantics)
#include "tst_tasksemantics.moc"
