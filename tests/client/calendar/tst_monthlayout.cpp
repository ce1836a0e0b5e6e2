// The month view's layout through the controller: rows, hidden rows and overflow groups for one and two rows
// per day, bars split at the week end, full-day lengths, the cache and its groups. Every table runs in three
// time zones: events enter in true UTC from local wall-clock times, so the layout must come out the same in
// each.

#include "calendar/calendarcontroller.h"
#include "support/layoutevents.h"
#include "support/timezoneruns.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace {

// The month of 2024-09-15: six weeks from Monday 2024-08-26. Week 1 is 2024-09-02 to 2024-09-08.
const QString FocusDate = QStringLiteral("2024-09-15");

// The spy connects before the call and is read straight after it, without an event loop in
// between, so the signal has to come from inside syncMonthSnippets. No emission, or more than one,
// gives an empty array, which a caller's size or text check then turns into a failure.
QJsonArray layoutOf(CalendarController& controller, int maxRowsPerDay)
{
    QSignalSpy emitted(&controller, &CalendarController::monthSnippets);
    controller.syncMonthSnippets(maxRowsPerDay);
    return emitted.count() == 1 ? emitted.at(0).at(0).toJsonArray() : QJsonArray();
}

// "name@week:row" of the entries, in their order.
QString entriesText(const QJsonArray& entries, const QHash<QString, QString>& names)
{
    QStringList texts;
    for (const QJsonValue& value : entries) {
        // yIndex maps a week number to a row, so {"1": 0} becomes "1:0". QJsonObject iterates in
        // key order, which keeps the text stable if an entry has several weeks.
        const QJsonObject yIndex = value[QStringLiteral("yIndex")].toObject();
        QStringList rows;
        for (auto it = yIndex.begin(); it != yIndex.end(); ++it)
            rows << it.key() + QLatin1Char(':') + QString::number(it.value().toInt());
        // A guid that was not fed becomes "?", so an unexpected event shows up in the failed
        // comparison instead of vanishing.
        texts << names.value(value[QStringLiteral("eventGuid")].toString(), QStringLiteral("?")) + QLatin1Char('@')
                + rows.join(QLatin1Char(','));
    }
    return texts.join(QLatin1Char(' '));
}

// Per week that has anything: "wN F[bars] T[timed] G[day:row x size=names]".
QStringList monthText(CalendarController& controller, const QJsonArray& month, const QHash<QString, QString>& names)
{
    QStringList weeks;
    for (int week = 0; week < month.size(); ++week) {
        const QJsonObject object = month.at(week).toObject();
        const QJsonObject groups = object[QStringLiteral("groups")].toObject();
        QStringList groupTexts;
        // The keys are day numbers from 0 for Monday to 6 for Sunday. They are single digits, so
        // their string order is also the order of the days.
        for (auto it = groups.begin(); it != groups.end(); ++it) {
            const QJsonObject group = it.value().toObject();
            // The month's JSON gives a group's guid and size, and the members come from the
            // controller. The text holds both, so a size that disagrees with the member list fails
            // the comparison. The lookup has to happen while the layout is current, because new
            // events drop the old groups.
            const QJsonArray members = controller.groupSnippets(group[QStringLiteral("guid")].toString());
            groupTexts << QStringLiteral("%1:%2x%3=%4")
                              .arg(it.key())
                              .arg(group[QStringLiteral("yIndex")].toInt())
                              .arg(group[QStringLiteral("size")].toInt())
                              .arg(entriesText(members, names));
        }
        const QString fullday = entriesText(object[QStringLiteral("fullday")].toArray(), names);
        const QString timed = entriesText(object[QStringLiteral("snippets")].toArray(), names);
        // Empty weeks are left out, so the expected lists stay short; the "wN" prefix still tells
        // which week a text belongs to.
        if (fullday.isEmpty() && timed.isEmpty() && groupTexts.isEmpty())
            continue;
        // The first arg() fills %1 and the three-string arg() fills %2 to %4 in one pass, so a
        // percent sign inside one of the texts could not be taken for a placeholder.
        weeks
            << QStringLiteral("w%1 F[%2] T[%3] G[%4]").arg(week).arg(fullday, timed, groupTexts.join(QLatin1Char(' ')));
    }
    return weeks;
}

} // namespace

class tst_MonthLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void layout_data();
    void layout();
    void fullDayLength_data();
    void fullDayLength();
    void sameLayoutUntilTheEventsChange();
    void onlyTheMonthRangeIsLaidOut();

private:
    QScopedPointer<CalendarController> m_controller;
};

// Since the tables expect the same layout in each zone, a run whose zone did not reach the
// controller would pass without having tested that zone. This check stops it first.
void tst_MonthLayout::initTestCase()
{
    qRegisterMetaType<AppServer::CalendarEvent>("AppServer::CalendarEvent");
    // The run's zone is the one a new controller displays in.
    QCOMPARE(CalendarController().timezoneAsString().toUtf8(), qgetenv("TZ"));
}

// An event is "name start seconds": a start with a time is a timed event, a bare date a full-day
// one. In the expected text "G[2:1x2=b@1:1 c@1:1]" means that on day 2 a group of two sits at row
// 1. Members report the row of their group, not the row they would have had.
void tst_MonthLayout::layout_data()
{
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("maxRowsPerDay");
    QTest::addColumn<QStringList>("expected");

    // Listed out of order on purpose: the expected texts name a, b, c, so the layout has to sort
    // by start time.
    const QStringList threeOnWednesday { "c 2024-09-04T11:00 3600", "a 2024-09-04T09:00 3600",
                                         "b 2024-09-04T10:00 3600" };
    QTest::newRow("one row: all three in one group at row 0")
        << threeOnWednesday << 1 << QStringList { "w1 F[] T[] G[2:0x3=a@1:0 b@1:0 c@1:0]" };
    QTest::newRow("two rows: the first shown, two grouped at row 1")
        << threeOnWednesday << 2 << QStringList { "w1 F[] T[a@1:0] G[2:1x2=b@1:1 c@1:1]" };
    // With two rows, b would fit into row 1, but the last row is kept for groups. At most
    // maxRowsPerDay - 1 rows show events directly.
    QTest::newRow("two rows: a group of one is shown too")
        << QStringList { "a 2024-09-04T09:00 3600", "b 2024-09-04T10:00 3600" } << 2
        << QStringList { "w1 F[] T[a@1:0] G[2:1x1=b@1:1]" };
    QTest::newRow("three rows: the last row holds the group")
        << threeOnWednesday << 3 << QStringList { "w1 F[] T[a@1:0 b@1:1] G[2:2x1=c@1:2]" };
    QTest::newRow("four rows: nothing hidden")
        << threeOnWednesday << 4 << QStringList { "w1 F[] T[a@1:0 b@1:1 c@1:2] G[]" };
    QTest::newRow("equal start and length: by name")
        << QStringList { "b 2024-09-04T09:00 3600", "a 2024-09-04T09:00 3600" } << 3
        << QStringList { "w1 F[] T[a@1:0 b@1:1] G[]" };
    // On Tuesday x still holds row 0, so y starts at row 1 and stays there on Wednesday, although
    // row 0 is free by then. The timed event t gets row 2, below both bars.
    QTest::newRow("bars first, a bar keeps its row across its days")
        << QStringList { "t 2024-09-03T08:00 1800", "x 2024-09-02 172800", "y 2024-09-03 172800" } << 4
        << QStringList { "w1 F[x@1:0 y@1:1] T[t@1:2] G[]" };
    // y is in row 1, the group row, on both of its days. On Tuesday x fills row 0 and the group
    // stays at row 1; on Wednesday x has ended, so the group moves up to row 0 and y is reported
    // there with row 0.
    QTest::newRow("an empty row 0 above a hidden bar takes the group")
        << QStringList { "x 2024-09-02 172800", "y 2024-09-03 172800" } << 2
        << QStringList { "w1 F[x@1:0] T[] G[1:1x1=y@1:1 2:0x1=y@1:0]" };
    QTest::newRow("a hidden three-day bar is in the group of each day")
        << QStringList { "x 2024-09-02 259199" } << 1
        << QStringList { "w1 F[] T[] G[0:0x1=x@1:0 1:0x1=x@1:0 2:0x1=x@1:0]" };
    QTest::newRow("Sunday to Tuesday: split at the week end, one row")
        << QStringList { "x 2024-09-08 259199" } << 1
        << QStringList { "w1 F[] T[] G[6:0x1=x@1:0]", "w2 F[] T[] G[0:0x1=x@2:0 1:0x1=x@2:0]" };
    // Rows are worked out per week: x has row 0 in both parts, and y, which is on Monday alone,
    // falls into the group row of week 2.
    QTest::newRow("Sunday to Tuesday: split at the week end, two rows")
        << QStringList { "x 2024-09-08 259199", "y 2024-09-09 86400" } << 2
        << QStringList { "w1 F[x@1:0] T[] G[]", "w2 F[x@2:0] T[] G[0:1x1=y@2:1]" };
    // 22:00 plus 10800 s ends at 01:00 on Monday, so the event has a part in both weeks.
    QTest::newRow("timed over midnight into the next week")
        << QStringList { "n 2024-09-08T22:00 10800" } << 1
        << QStringList { "w1 F[] T[] G[6:0x1=n@1:0]", "w2 F[] T[] G[0:0x1=n@2:0]" };
    // The end is exclusive: 22:00 plus 7200 s ends exactly at midnight and must not touch the next
    // day.
    QTest::newRow("timed up to midnight stays on its day")
        << QStringList { "n 2024-09-08T22:00 7200", "m 2024-09-03T23:00 3600" } << 1
        << QStringList { "w1 F[] T[] G[1:0x1=m@1:0 6:0x1=n@1:0]" };
    // 100000 s is more than the 86400 s of a day, so p is listed among the bars. It still takes
    // its row by start time: t begins at 09:00 and gets row 0, p begins at 10:00 and gets row 1.
    QTest::newRow("a timed day and more is a bar")
        << QStringList { "p 2024-09-03T10:00 100000", "t 2024-09-03T09:00 600" } << 3
        << QStringList { "w1 F[p@1:1] T[t@1:0] G[]" };
    QTest::newRow("the first and the last day of the range")
        << QStringList { "f 2024-08-26T00:00 60", "l 2024-10-06T23:00 3540" } << 2
        << QStringList { "w0 F[] T[f@0:0] G[]", "w5 F[] T[l@5:0] G[]" };
}

void tst_MonthLayout::layout()
{
    QFETCH(QStringList, events);
    QFETCH(int, maxRowsPerDay);
    QFETCH(QStringList, expected);

    CalendarController controller;
    controller.configureRangeAroundDate(FocusDate, QStringLiteral("month"));
    const QHash<QString, QString> names = feedLayoutEvents(controller, events);
    const QJsonArray month = layoutOf(controller, maxRowsPerDay);
    // Also catches the empty array that layoutOf gives when the signal did not come exactly once.
    QCOMPARE(month.size(), 6);
    QCOMPARE(monthText(controller, month, names), expected);

    // The row of each event's last entry, where the view draws its drag preview.
    for (const QJsonValue& week : month) {
        // Rebuilt from the layout itself, with later inserts overwriting earlier ones: bars, timed
        // entries, then the groups in day order. A hidden bar thus ends with the row of its last
        // day's group; y in the "empty row 0" case has rows 1 and 0 and must be mapped to 0.
        QJsonObject lastRows;
        for (const QString key : { "fullday", "snippets" }) {
            for (const QJsonValue& entry : week[key].toArray())
                lastRows.insert(entry[QStringLiteral("eventGuid")].toString(),
                                entry[QStringLiteral("yIndex")].toObject().begin().value());
        }
        const QJsonObject groups = week[QStringLiteral("groups")].toObject();
        for (const QJsonValue& group : groups) {
            for (const QJsonValue& entry : controller.groupSnippets(group[QStringLiteral("guid")].toString()))
                lastRows.insert(entry[QStringLiteral("eventGuid")].toString(), group[QStringLiteral("yIndex")]);
        }
        QCOMPARE(week[QStringLiteral("guid2yindex")].toObject(), lastRows);
    }
}

// The table fixes the rounding to whole days: a second short of a day counts as the full day
// (172799 s gives two), a second over adds none (86401 s gives one), and a length of zero still
// takes one day.
void tst_MonthLayout::fullDayLength_data()
{
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<QString>("groups");

    // A full-day event on Wednesday 2024-09-04 (day 2 of week 1), laid out in one-row cells.
    const QString one = QStringLiteral("2:0x1=x@1:0");
    const QString two = one + QStringLiteral(" 3:0x1=x@1:0");
    const QString three = two + QStringLiteral(" 4:0x1=x@1:0");
    QTest::newRow("0 s") << qint64(0) << one;
    QTest::newRow("3600 s") << qint64(3600) << one;
    QTest::newRow("86399 s") << qint64(86399) << one;
    QTest::newRow("86400 s") << qint64(86400) << one;
    QTest::newRow("86401 s") << qint64(86401) << one;
    QTest::newRow("172799 s") << qint64(172799) << two;
    QTest::newRow("172800 s") << qint64(172800) << two;
    QTest::newRow("259199 s") << qint64(259199) << three;
}

void tst_MonthLayout::fullDayLength()
{
    QFETCH(qint64, duration);
    QFETCH(QString, groups);

    CalendarController controller;
    controller.configureRangeAroundDate(FocusDate, QStringLiteral("month"));
    const QHash<QString, QString> names
        = feedLayoutEvents(controller, { QStringLiteral("x 2024-09-04 %1").arg(duration) });
    QCOMPARE(monthText(controller, layoutOf(controller, 1), names),
             QStringList { QStringLiteral("w1 F[] T[] G[%1]").arg(groups) });
    // With two rows the bar is a single entry at row 0 whatever its length, which is why the
    // number of days is measured through the one-row groups above.
    QCOMPARE(monthText(controller, layoutOf(controller, 2), names),
             QStringList { QStringLiteral("w1 F[x@1:0] T[] G[]") });
}

void tst_MonthLayout::sameLayoutUntilTheEventsChange()
{
    CalendarController controller;
    controller.configureRangeAroundDate(FocusDate, QStringLiteral("month"));
    const QStringList events { "a 2024-09-04T09:00 3600", "b 2024-09-04T10:00 3600" };
    QHash<QString, QString> names = feedLayoutEvents(controller, events);
    // A range asked for earlier without fresh JSON must not leave the entries empty.
    controller.snippetsInRange(QDate(2024, 9, 2), QDate(2024, 9, 8), false);

    const QJsonArray first = layoutOf(controller, 1);
    QCOMPARE(monthText(controller, first, names), QStringList { "w1 F[] T[] G[2:0x2=a@1:0 b@1:0]" });
    // The whole JSON is compared, group guids included, so a layout built again with fresh guids
    // would not pass.
    QCOMPARE(layoutOf(controller, 1), first);
    const QString oneRowGroup
        = first.at(1)[QStringLiteral("groups")][QStringLiteral("2")][QStringLiteral("guid")].toString();
    QVERIFY(!oneRowGroup.isEmpty());

    const QJsonArray twoRows = layoutOf(controller, 2);
    QCOMPARE(monthText(controller, twoRows, names), QStringList { "w1 F[] T[a@1:0] G[2:1x1=b@1:1]" });
    // Asking for two rows must not push out the one-row layout: both are kept side by side, and
    // the guids a view got from the first still resolve.
    QCOMPARE(layoutOf(controller, 1), first);
    QCOMPARE(controller.groupSnippets(oneRowGroup).size(), 2);
    QCOMPARE(controller.groupSnippets(QStringLiteral("{00000000-0000-0000-0000-000000000000}")), QJsonArray());

    // New events: a new layout, and the old groups are gone.
    names = feedLayoutEvents(controller, { QStringLiteral("c 2024-09-05T09:00 3600") });
    QCOMPARE(monthText(controller, layoutOf(controller, 1), names), QStringList { "w1 F[] T[] G[3:0x1=c@1:0]" });
    // Read after the new layout was made, so an old guid has to give an empty array instead of the
    // members of the replaced events.
    QCOMPARE(controller.groupSnippets(oneRowGroup), QJsonArray());

    // A week without snippets.
    const QJsonObject emptyWeek { { "fullday", QJsonArray() },
                                  { "snippets", QJsonArray() },
                                  { "groups", QJsonObject() },
                                  { "guid2yindex", QJsonObject() } };
    // The four keys are there even when a week is empty, so a reader can use them without checking
    // for their presence.
    QCOMPARE(layoutOf(controller, 1).at(0).toObject(), emptyWeek);
}

void tst_MonthLayout::onlyTheMonthRangeIsLaidOut()
{
    CalendarController controller;
    QSignalSpy emitted(&controller, &CalendarController::monthSnippets);
    // Four requests that must stay silent: before a range is set, with a week range, and with row
    // counts of 0 and -1 in a month range. One count after them covers all four.
    controller.syncMonthSnippets(3);
    controller.configureRangeAroundDate(FocusDate, QStringLiteral("week"));
    controller.syncMonthSnippets(3);
    controller.configureRangeAroundDate(FocusDate, QStringLiteral("month"));
    controller.syncMonthSnippets(0);
    controller.syncMonthSnippets(-1);
    QCOMPARE(emitted.count(), 0);
    // The same controller and range do emit once the row count is valid, which shows that the
    // silence before came from the refused requests and not from a signal that could not arrive.
    controller.syncMonthSnippets(1);
    QCOMPARE(emitted.count(), 1);
}

// Written out instead of using a QTest main macro, which would run the test once in the zone of
// the machine.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    tst_MonthLayout test;
    return runInTimeZones(test, argc, argv);
}

#include "tst_monthlayout.moc"
