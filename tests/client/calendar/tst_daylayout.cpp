// The day and week views' layout through the controller: the full-day strip's rows and depth, the columns of
// overlapping timed events and their pixel margins for a 300 px day. Every table runs in three time zones:
// events enter in true UTC from local wall-clock times, so the layout must come out the same in each.

#include "calendar/calendarcontroller.h"
#include "calendar/daylayout.h"
#include "support/layoutevents.h"
#include "support/timezoneruns.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

namespace {

// Pixels per second of a 300 px day column.
constexpr double PxPerSec300 = 300.0 / 86400.0;

// Relies on the layout being emitted during the call itself, as nothing waits for it. No emission,
// or more than one, gives an empty object, which layout() then catches by its missing keys.
QJsonObject layoutOf(CalendarController& controller, const QDate& start, int days, double pxPerSec)
{
    QSignalSpy emitted(&controller, &CalendarController::daySnippets);
    controller.syncDaySnippets(start, days, pxPerSec);
    return emitted.count() == 1 ? emitted.at(0).at(0).toJsonObject() : QJsonObject();
}

QString nameOf(const QJsonValue& entry, const QHash<QString, QString>& names)
{
    // An unknown guid shows as "?", so a wrong entry is visible in the failed comparison instead
    // of being left out.
    return names.value(entry[QStringLiteral("eventGuid")].toString(), QStringLiteral("?"));
}

// "name@row ..." of the strip.
QString stripText(const QJsonObject& layout, const QHash<QString, QString>& names)
{
    // Entries are joined in the order of the layout, without sorting, so the expected texts fix
    // that order as well.
    QStringList texts;
    for (const QJsonValue& entry : layout[QStringLiteral("fullday")].toArray())
        texts << nameOf(entry, names) + QLatin1Char('@') + QString::number(entry[QStringLiteral("yIndex")].toInt());
    return texts.join(QLatin1Char(' '));
}

// Per shown day: "name:left-right ..." of its column area, days joined by " | ".
QString columnsText(const QJsonObject& layout, const QHash<QString, QString>& names)
{
    QStringList days;
    for (const QJsonValue& day : layout[QStringLiteral("daySnips")].toArray()) {
        QStringList texts;
        for (const QJsonValue& entry : day.toArray()) {
            // arg() prints a double with six significant digits, so 54.857142... appears as
            // 54.8571 in the table.
            texts << QStringLiteral("%1:%2-%3")
                         .arg(nameOf(entry, names))
                         .arg(entry[QStringLiteral("leftMargin")].toDouble())
                         .arg(entry[QStringLiteral("rightMargin")].toDouble());
        }
        days << texts.join(QLatin1Char(' '));
    }
    // A day without events adds an empty text, so the separators still show which day an entry
    // belongs to: seven empty days give six separators.
    return days.join(QStringLiteral(" | "));
}

} // namespace

// The whole class runs once for each time zone, initTestCase() included, so no expected value may
// depend on a particular zone.
class tst_DayLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void layout_data();
    void layout();
    void crowdedDayLeavesOutWhatDoesNotFit();
    void noDaysNoLayout();
};

void tst_DayLayout::initTestCase()
{
    qRegisterMetaType<AppServer::CalendarEvent>("AppServer::CalendarEvent");
    // The run's zone is the one a new controller displays in.
    QCOMPARE(CalendarController().timezoneAsString().toUtf8(), qgetenv("TZ"));
}

void tst_DayLayout::layout_data()
{
    // Each event reads "name start seconds". A start without a time makes a full-day event, one
    // with a time a timed event.
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<int>("days");
    QTest::addColumn<QString>("strip");
    QTest::addColumn<int>("depth");
    QTest::addColumn<QString>("columns");

    // In the week starting on this Monday, Wednesday is the third column.
    const QDate monday(2024, 9, 2);
    const QDate wednesday(2024, 9, 4);
    const QString emptyWeek = QStringLiteral(" |  |  |  |  |  | ");
    // A view of one day keeps 12 px free on the right; the week view below has 0 there for the
    // same event.
    QTest::newRow("one day, one event: room to grab the day")
        << QStringList { "a 2024-09-04T09:00 3600" } << wednesday << 1 << "" << 0 << "a:0-12";
    QTest::newRow("a week, one event: no room kept")
        << QStringList { "a 2024-09-04T09:00 3600" } << monday << 7 << "" << 0 << " |  | a:0-0 |  |  |  | ";
    // Two overlapping events make a table of three columns, 100 px each. The first leaves one
    // column free on its right and the second starts one column in, so both are 200 px wide and
    // share the middle. They are fed as b, a but come out by start time.
    QTest::newRow("a week, two overlapping: thirds of 300 px")
        << QStringList { "b 2024-09-04T09:30 3600", "a 2024-09-04T09:00 3600" } << monday << 7 << "" << 0
        << " |  | a:0-100 b:100-0 |  |  |  | ";
    QTest::newRow("one day, two overlapping: plus the 12 px")
        << QStringList { "b 2024-09-04T09:30 3600", "a 2024-09-04T09:00 3600" } << wednesday << 1 << "" << 0
        << "a:0-112 b:100-12";
    // The third event takes the last column of the same table, at 200 px, so the table need not
    // grow.
    QTest::newRow("three overlapping share the table of three")
        << QStringList { "a 2024-09-04T09:00 7200", "b 2024-09-04T09:30 3600", "c 2024-09-04T10:00 3600" } << wednesday
        << 1 << "" << 0 << "a:0-112 b:100-12 c:200-12";
    // A fourth event grows the table from three to seven columns of 300 / 7 = 42.857 px. Left
    // margins are rounded down: 42, 85 and 128. The first event's right margin is not: 42.8571 +
    // 12 = 54.8571.
    QTest::newRow("four overlapping: a table of seven")
        << QStringList { "a 2024-09-04T09:00 7200", "b 2024-09-04T09:10 7200", "c 2024-09-04T09:20 7200",
                         "d 2024-09-04T09:30 7200" }
        << wednesday << 1 << "" << 0 << "a:0-54.8571 b:42-12 c:85-12 d:128-12";
    // An event's end does not belong to it, so 10:00 is free again and both get the full width.
    QTest::newRow("one ends as the next starts: one column")
        << QStringList { "a 2024-09-04T09:00 3600", "b 2024-09-04T10:00 3600" } << wednesday << 1 << "" << 0
        << "a:0-12 b:0-12";
    // n runs from Tuesday 22:00 to Wednesday 02:00. Columns are worked out for each day on its
    // own: n has Tuesday to itself and shares Wednesday with m.
    QTest::newRow("over midnight: in both days")
        << QStringList { "n 2024-09-03T22:00 14400", "m 2024-09-04T00:30 1800" } << monday << 7 << "" << 0
        << " | n:0-0 | n:0-100 m:100-0 |  |  |  | ";
    // 22:00 plus 7200 seconds is exactly midnight, so m has Wednesday to itself.
    QTest::newRow("up to midnight: not in the next day")
        << QStringList { "n 2024-09-03T22:00 7200", "m 2024-09-04T00:00 1800" } << monday << 7 << "" << 0
        << " | n:0-0 | m:0-0 |  |  |  | ";
    // 259199 seconds are three days less one second. The bar is listed although it runs on past
    // the only day shown.
    QTest::newRow("a three-day event in a one-day view on its first day")
        << QStringList { "x 2024-09-04 259199" } << wednesday << 1 << "x@0" << 1 << "";
    // x covers five days, 30 August to 3 September. It still holds row 0 on Monday, which pushes y
    // down to row 1.
    QTest::newRow("a full-day event that began before the first shown day")
        << QStringList { "x 2024-08-30 432000", "y 2024-09-02 86400" } << monday << 7 << "x@0 y@1" << 2 << emptyWeek;
    // x holds row 0 on Monday and Tuesday, so y, from Tuesday, goes to row 1; on Wednesday row 0
    // is free again for z. p has a start time but lasts 25 hours, and such an event goes to the
    // strip instead of a column. The result is ordered by row first, then by start.
    QTest::newRow("bars stack into the first free row")
        << QStringList { "x 2024-09-02 172800", "y 2024-09-03 172800", "z 2024-09-04 86400",
                         "p 2024-09-05T10:00 90000" }
        << monday << 7 << "x@0 z@0 p@0 y@1" << 2 << emptyWeek;
    // 10 September is the ninth day from Monday the 2nd. The two extra separators stand for the
    // eighth and ninth day.
    QTest::newRow("beyond the seventh shown day a bar still gets its row")
        << QStringList { "x 2024-09-10 86400" } << monday << 9 << "x@0" << 1 << emptyWeek + QStringLiteral(" |  | ");
}

void tst_DayLayout::layout()
{
    QFETCH(QStringList, events);
    QFETCH(QDate, start);
    QFETCH(int, days);
    QFETCH(QString, strip);
    QFETCH(int, depth);
    QFETCH(QString, columns);

    CalendarController controller;
    controller.configureRangeAroundDate(QStringLiteral("2024-09-15"), QStringLiteral("month"));
    const QHash<QString, QString> names = feedLayoutEvents(controller, events);
    const QJsonObject layout = layoutOf(controller, start, days, PxPerSec300);
    // QJsonObject returns its keys sorted, so this list must be in alphabetical order. An empty
    // object from layoutOf() fails here.
    QCOMPARE(layout.keys(), QStringList({ "daySnips", "fullday", "fulldayDepth" }));
    // Every shown day has its array, even if that is empty.
    QCOMPARE(layout[QStringLiteral("daySnips")].toArray().size(), days);
    QCOMPARE(stripText(layout, names), strip);
    QCOMPARE(layout[QStringLiteral("fulldayDepth")].toInt(), depth);
    QCOMPARE(columnsText(layout, names), columns);
}

void tst_DayLayout::crowdedDayLeavesOutWhatDoesNotFit()
{
    CalendarController controller;
    controller.configureRangeAroundDate(QStringLiteral("2024-09-15"), QStringLiteral("month"));
    QStringList events;
    // One full-day event more than there are rows. The two-digit numbers keep the names in the
    // order of their creation.
    for (int i = 0; i < DayLayout::MaxFullDayRows + 1; ++i)
        events << QStringLiteral("f%1 2024-09-04 86400").arg(i, 2, 10, QLatin1Char('0'));
    // The number is also the start minute: 09:00, 09:01 and so on, an hour each. The last one
    // starts before the first one ends, so all overlap and each needs its own column.
    for (int i = 0; i < DayLayout::MaxColumns + 1; ++i)
        events << QStringLiteral("t%1 2024-09-04T09:%2 3600")
                      .arg(i, 2, 10, QLatin1Char('0'))
                      .arg(i, 2, 10, QLatin1Char('0'));
    const QHash<QString, QString> names = feedLayoutEvents(controller, events);

    const QJsonObject layout = layoutOf(controller, QDate(2024, 9, 4), 1, PxPerSec300);
    const QJsonArray strip = layout[QStringLiteral("fullday")].toArray();
    QCOMPARE(strip.size(), DayLayout::MaxFullDayRows);
    // f19 is the twentieth bar. f20 finds no free row and is left out, and the depth does not
    // count it either.
    QCOMPARE(nameOf(strip.last(), names), QStringLiteral("f19"));
    QCOMPARE(layout[QStringLiteral("fulldayDepth")].toInt(), DayLayout::MaxFullDayRows);
    const QJsonArray timed = layout[QStringLiteral("daySnips")].toArray().at(0).toArray();
    QCOMPARE(timed.size(), DayLayout::MaxColumns);
    QCOMPARE(nameOf(timed.last(), names), QStringLiteral("t19"));
    // Twenty columns grew the table to 31: each column a 31st of the day.
    QCOMPARE(timed.last()[QStringLiteral("leftMargin")].toDouble(), std::floor(19 * 300.0 / 31));
}

void tst_DayLayout::noDaysNoLayout()
{
    CalendarController controller;
    QSignalSpy emitted(&controller, &CalendarController::daySnippets);
    // With zero or fewer days there is no emission at all, not an empty layout.
    controller.syncDaySnippets(QDate(2024, 9, 4), 0, PxPerSec300);
    controller.syncDaySnippets(QDate(2024, 9, 4), -1, PxPerSec300);
    QCOMPARE(emitted.count(), 0);
    // An invalid first day still gives a layout, empty.
    const QJsonObject layout = layoutOf(controller, QDate(), 2, PxPerSec300);
    QCOMPARE(layout[QStringLiteral("fullday")].toArray(), QJsonArray());
    QCOMPARE(layout[QStringLiteral("fulldayDepth")].toInt(), 0);
    // The number of days still decides the number of arrays, so two days give two empty ones.
    QCOMPARE(layout[QStringLiteral("daySnips")].toArray(), (QJsonArray { QJsonArray(), QJsonArray() }));
}

// Written out instead of using a QTest main macro, because the same test object is run several
// times. The result of runInTimeZones() becomes the exit code.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    tst_DayLayout test;
    return runInTimeZones(test, argc, argv);
}

#include "tst_daylayout.moc"
