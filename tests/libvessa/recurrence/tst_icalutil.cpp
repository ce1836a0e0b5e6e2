/*
 * Checks the conversion between iCalendar text and Qt date values, the text form of a recurrence
 * date, and the lookup of property values and attributes in JSON components. Most tests are
 * tables: a _data slot lists inputs with expected results, and its partner runs once per row.
 * Parsed dates go through compareExactly(), since plain equality would accept the same instant in
 * the wrong time kind. The expected local values rely on the time zone the tests are run with.
 */
#include "recurrence/icalutil.h"
#include "recurrence/recurrencedate.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// Runs with TZ=Europe/Berlin (see CMakeLists.txt), so local and UTC values differ.
QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

QJsonObject json(const char* text)
{
    // Text that does not parse yields an empty object and no error, so a typo in a literal shows
    // up as a failed comparison at most.
    return QJsonDocument::fromJson(text).object();
}

// Equal instants in different time kinds (UTC, offset, local) compare equal; these must also
// agree on the kind and the wall-clock value, which a local time skipped by daylight saving keeps
// although Qt calls it invalid.
void compareExactly(const QDateTime& actual, const QDateTime& expected)
{
    // A failed QCOMPARE returns from this helper alone. The failure is recorded, but the calling
    // test carries on with its next line.
    QCOMPARE(actual.isNull(), expected.isNull());
    QCOMPARE(actual.isValid(), expected.isValid());
    if (expected.isNull())
        return;
    QCOMPARE(actual.timeSpec(), expected.timeSpec());
    QCOMPARE(actual.date(), expected.date());
    QCOMPARE(actual.time(), expected.time());
}

} // namespace

class TestICalUtil : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dateTimeFromString_data();
    void dateTimeFromString();
    void dateTimeToString_data();
    void dateTimeToString();
    void dateToString_data();
    void dateToString();
    void recurrenceDateRoundTrip_data();
    void recurrenceDateRoundTrip();
    void recurrenceDateKeepsItsValue();
    void properties_data();
    void properties();
};

void TestICalUtil::dateTimeFromString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");

    QTest::newRow("utc") << "20240115T103000Z" << utc(2024, 1, 15, 10, 30);
    QTest::newRow("floating is local") << "20240115T103000" << local(2024, 1, 15, 10, 30);
    QTest::newRow("date is local midnight") << "20240115" << local(2024, 1, 15);
    QTest::newRow("prefix skipped, zone unused") << "DTSTART;TZID=Europe/Berlin:20240115T103000"
                                                 << local(2024, 1, 15, 10, 30);
    QTest::newRow("utc after prefix") << "UNTIL=20241231T235959Z" << utc(2024, 12, 31, 23, 59, 59);
    // On this date clocks in Berlin go from 2:00 to 3:00, so 2:30 does not exist. The result must
    // still carry the date and 2:30, unlike the null values expected for the malformed rows below.
    QTest::newRow("local time skipped by daylight saving") << "20240331T023000" << local(2024, 3, 31, 2, 30);
    // The Z belongs to a time. After a bare date it makes the whole text fail; the date in front
    // of it is not salvaged.
    QTest::newRow("date with Z") << "20240115Z" << QDateTime();
    QTest::newRow("time too short") << "20240115T1030" << QDateTime();
    QTest::newRow("date followed by text") << "20240115 x" << QDateTime();
    // Here and in the next two rows the digits are in the right places but name no real date or
    // time. They give a null value and do not roll over into the next month or day.
    QTest::newRow("month 13") << "20241315T103000Z" << QDateTime();
    QTest::newRow("30 February") << "20240230" << QDateTime();
    QTest::newRow("hour 24") << "20240115T240000" << QDateTime();
    QTest::newRow("29 February of a leap year") << "20240229" << local(2024, 2, 29);
    QTest::newRow("no digits") << "UNTIL" << QDateTime();
    QTest::newRow("empty") << "" << QDateTime();
}

void TestICalUtil::dateTimeFromString()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);

    ICalUtil util;
    compareExactly(util.dateTimeFromString(text), expected);
    // The pattern compiled by the first call serves the next ones.
    compareExactly(util.dateTimeFromString(QStringLiteral("20200101T000000Z")), utc(2020, 1, 1));
    // Repeats the first call after a different text was parsed, so a result left over from the
    // call in between would show.
    compareExactly(util.dateTimeFromString(text), expected);
}

void TestICalUtil::dateTimeToString_data()
{
    QTest::addColumn<QDateTime>("dateTime");
    QTest::addColumn<QString>("expected");

    QTest::newRow("utc") << utc(2024, 3, 5, 7, 8, 9) << "20240305T070809Z";
    QTest::newRow("local") << local(2024, 3, 5, 7, 8, 9) << "20240305T070809";
    // The wall clock is written as it stands, with neither conversion nor Z: 07:08:09 at five
    // hours ahead would be 02:08:09 in UTC. The offset is lost in the text.
    QTest::newRow("offset, own wall clock")
        << QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9), Qt::OffsetFromUTC, 5 * 3600) << "20240305T070809";
    QTest::newRow("local time skipped by daylight saving") << local(2024, 3, 31, 2, 30) << "20240331T023000";
    // Cut off, not rounded: rounding 59.999 up would carry into the next year.
    QTest::newRow("milliseconds dropped") << utc(2024, 12, 31, 23, 59, 59, 999) << "20241231T235959Z";
    QTest::newRow("invalid") << QDateTime() << "";
}

void TestICalUtil::dateTimeToString()
{
    QFETCH(QDateTime, dateTime);
    QFETCH(QString, expected);
    QCOMPARE(ICalUtil::dateTimeToString(dateTime), expected);
}

void TestICalUtil::dateToString_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("expected");

    QTest::newRow("padded") << QDate(2024, 3, 5) << "20240305";
    QTest::newRow("end of year") << QDate(1999, 12, 31) << "19991231";
    // Qt turns 30 February into an invalid date, which must give an empty string.
    QTest::newRow("invalid") << QDate(2024, 2, 30) << "";
}

void TestICalUtil::dateToString()
{
    QFETCH(QDate, date);
    QFETCH(QString, expected);
    QCOMPARE(ICalUtil::dateToString(date), expected);
}

void TestICalUtil::recurrenceDateRoundTrip_data()
{
    QTest::addColumn<QDateTime>("dateTime");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("readBack");

    // The two dates differ on purpose: the text has no place for the 450 ms, so they read back as
    // zero.
    QTest::newRow("utc") << utc(2024, 3, 5, 7, 8, 9, 450) << "20240305T070809Z" << utc(2024, 3, 5, 7, 8, 9);
    QTest::newRow("local") << local(2024, 7, 1, 23, 30, 0, 1) << "20240701T233000"
                           << local(2024, 7, 1, 23, 30);
    QTest::newRow("local time skipped by daylight saving") << local(2024, 3, 31, 2, 30) << "20240331T023000"
                                                           << local(2024, 3, 31, 2, 30);
    QTest::newRow("invalid") << QDateTime() << "" << QDateTime();
}

void TestICalUtil::recurrenceDateRoundTrip()
{
    QFETCH(QDateTime, dateTime);
    QFETCH(QString, text);
    QFETCH(QDateTime, readBack);

    QCOMPARE(RecurrenceDate(dateTime).toString(), text);
    // Parses the expected text, which equals the written one at this point because the QCOMPARE
    // above returns on a mismatch.
    compareExactly(RecurrenceDate::fromString(text).dateTime, readBack);
}

void TestICalUtil::recurrenceDateKeepsItsValue()
{
    const QDateTime offset(QDate(2024, 3, 5), QTime(7, 8, 9, 10), Qt::OffsetFromUTC, -3 * 3600);
    // Construction alone changes nothing: offset and milliseconds are kept, and it is toString()
    // that drops them.
    const RecurrenceDate date(offset);
    QCOMPARE(date.dateTime.timeSpec(), Qt::OffsetFromUTC);
    QCOMPARE(date.dateTime.offsetFromUtc(), -3 * 3600);
    QCOMPARE(date.dateTime.time(), QTime(7, 8, 9, 10));
    QVERIFY(RecurrenceDate().dateTime.isNull());
}

void TestICalUtil::properties_data()
{
    QTest::addColumn<QJsonObject>("component");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QJsonObject>("attributes");

    // One component with every shape of entry the rows need: a bare string, an object with both
    // parts, one without a value, one whose attributes are no object, and a number.
    const QJsonObject component = json(R"({
        "SUMMARY": "Team meeting",
        "DTSTART": {"value": "20240115T103000", "attributes": {"TZID": "Europe/Berlin"}},
        "DTEND": {"attributes": {"VALUE": "DATE"}},
        "UID": {"value": "abc", "attributes": "TZID=x"},
        "SEQUENCE": 3})");
    QTest::newRow("plain string") << component << "SUMMARY" << "Team meeting" << QJsonObject();
    QTest::newRow("object") << component << "DTSTART" << "20240115T103000"
                            << json(R"({"TZID": "Europe/Berlin"})");
    // The two lookups are independent: a missing value gives an empty string while the attributes
    // are still returned.
    QTest::newRow("object without value") << component << "DTEND" << "" << json(R"({"VALUE": "DATE"})");
    QTest::newRow("attributes not an object") << component << "UID" << "abc" << QJsonObject();
    // Numbers are not converted to text, so the 3 gives an empty string, just like a missing
    // property.
    QTest::newRow("number") << component << "SEQUENCE" << "" << QJsonObject();
    QTest::newRow("missing") << component << "LOCATION" << "" << QJsonObject();
}

void TestICalUtil::properties()
{
    QFETCH(QJsonObject, component);
    QFETCH(QString, property);
    QFETCH(QString, value);
    QFETCH(QJsonObject, attributes);

    ICalUtil util;
    QCOMPARE(util.getPropertyValue(component, property), value);
    QCOMPARE(util.getPropertyAttributes(component, property), attributes);
}

QTEST_GUILESS_MAIN(TestICalUtil)
#include "tst_icalutil.moc"
