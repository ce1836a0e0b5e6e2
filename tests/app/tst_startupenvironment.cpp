// What the program sets in its own environment before anything starts: the local time zone named
// when TZ was unset (so conversions to local time stop looking the zone file up each time), and
// left alone when it was set; the conversions give the same local time either way.

#include "startup.h"

#include <QDateTime>
#include <QTest>

#include <ctime>

class tst_StartUpEnvironment : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void localTimeZone_data();
    void localTimeZone();
};

void tst_StartUpEnvironment::localTimeZone_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("unset") << QByteArray() << QByteArray(":/etc/localtime");
    QTest::newRow("a named zone") << QByteArray("Europe/Berlin") << QByteArray("Europe/Berlin");
    QTest::newRow("UTC") << QByteArray("UTC") << QByteArray("UTC");
}

void tst_StartUpEnvironment::localTimeZone()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    const QByteArray kept = qgetenv("TZ");
    const bool wasSet = qEnvironmentVariableIsSet("TZ");
    if (before.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", before);
    ::tzset();
    const QDateTime instant = QDateTime::fromSecsSinceEpoch(1781000000, Qt::UTC);
    const QDateTime local = instant.toLocalTime();

    StartUp::nameLocalTimeZone();
    QCOMPARE(qgetenv("TZ"), after);
    // The same zone as before, only named.
    QCOMPARE(instant.toLocalTime().toString(Qt::ISODate), local.toString(Qt::ISODate));

    if (wasSet)
        qputenv("TZ", kept);
    else
        qunsetenv("TZ");
    ::tzset();
}

QTEST_GUILESS_MAIN(tst_StartUpEnvironment)
#include "tst_startupenvironment.moc"
