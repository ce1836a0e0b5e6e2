/*
 * Checks the process-wide Statistics object through its C++ setters and through Qt's property
 * system. The test functions share the one instance, so a value written by one of them is still
 * there for the next, and QTest runs them in the order of their declaration. Idle time that cannot
 * be known is reported as -1.
 */
#include "core/statistics.h"

#include <QSignalSpy>
#include <QTest>

using namespace AppServer;

class TestStatistics : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void singleInstance();
    void countersSignalOnlyChanges();
    void figures();
};

void TestStatistics::singleInstance()
{
    QVERIFY(Statistics::instance());
    QCOMPARE(Statistics::instance(), Statistics::instance());
    QCOMPARE(Statistics::instance()->parent(), nullptr);
}

void TestStatistics::countersSignalOnlyChanges()
{
    Statistics* statistics = Statistics::instance();
    QSignalSpy inbound(statistics, &Statistics::inboundChanged);
    QSignalSpy outbound(statistics, &Statistics::outboundChanged);
    // Relies on the counter still being 0 here: setting the value it already has must not emit.
    statistics->setInbound(0);
    QCOMPARE(inbound.count(), 0);
    // Above 4294967295, so a counter cut to 32 bits would read back as 705032704.
    statistics->setInbound(5000000000LL);
    statistics->setInbound(5000000000LL);
    QCOMPARE(inbound.count(), 1);
    QCOMPARE(statistics->inbound(), 5000000000LL);
    QCOMPARE(outbound.count(), 0);

    // Through the property system, as the user interface writes them.
    QVERIFY(statistics->setProperty("outbound", QVariant::fromValue<qint64>(-7)));
    QCOMPARE(outbound.count(), 1);
    QCOMPARE(statistics->property("outbound").toLongLong(), -7LL);
}

void TestStatistics::figures()
{
    QCOMPARE(Statistics::instance()->usedMemory(), -1LL);
    QCOMPARE(Statistics::instance()->usedMemory(), -1LL);
    // Without a display the idle time is unknown; with one it is a duration.
    const qint64 idle = Statistics::instance()->getIdleTime();
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QCOMPARE(idle, -1LL);
    else
        QVERIFY(idle >= -1);
}

QTEST_MAIN(TestStatistics)
#include "tst_statistics.moc"
