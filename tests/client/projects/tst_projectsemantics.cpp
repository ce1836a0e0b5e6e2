// The project vocabulary read from the application's status and priority registries, where the
// client's names and the server's differ ("pending" is InProgress).

#include "projects/projectsemantics.h"
#include "support/orvoaccount.h"

#include <QTest>

class tst_ProjectSemantics : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void status_data();
    void status();
    void priority_data();
    void priority();
};

void tst_ProjectSemantics::initTestCase()
{
    // Before the first instance(): the tables are read once.
    OrvoAccount::installApplication();
}

void tst_ProjectSemantics::status_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("status");
    QTest::newRow("open") << "open" << 1;
    QTest::newRow("pending") << "pending" << 2;
    QTest::newRow("paused") << "paused" << 4;
    QTest::newRow("closed") << "closed" << 8;
    QTest::newRow("deprecated") << "deprecated" << 16;
    // A task status that projects do not have, other capitalisation, nothing.
    QTest::newRow("review") << "review" << 0;
    QTest::newRow("Closed") << "Closed" << 0;
    QTest::newRow("empty") << "" << 0;
}

void tst_ProjectSemantics::status()
{
    QFETCH(QString, value);
    QFETCH(int, status);
    QCOMPARE(int(ProjectSemantics::instance()->statusFromValue(value)), status);
    // Back to the wire: a status the server knows reads as its own name.
    if (status != 0)
        QCOMPARE(ProjectSemantics::instance()->valueFromStatus(ProjectSemantics::Status(status)), value);
}

void tst_ProjectSemantics::priority_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("priority");
    QTest::newRow("low") << "low" << 1;
    QTest::newRow("critical") << "critical" << 4;
    QTest::newRow("urgent") << "urgent" << 0;
    QTest::newRow("empty") << "" << 0;
}

void tst_ProjectSemantics::priority()
{
    QFETCH(QString, value);
    QFETCH(int, priority);
    QCOMPARE(int(ProjectSemantics::instance()->priorityFromValue(value)), priority);
    if (priority != 0)
        QCOMPARE(ProjectSemantics::instance()->valueFromPriority(ProjectSemantics::Priority(priority)), value);
}

QTEST_MAIN(tst_ProjectSemantics)
#include "tst_projectsemantics.moc"
