// The recent-activity list without a server (its users, tags and booked-on objects then load
// nothing): the days the editors add seven at a time and "more" after them, the section heads and
// entry texts, and the activity page's sync, which keeps one entry per effort. The clock is
// pinned to Thursday 20 November 2025, 13:00 in Berlin.

#include "foundation/localclock.h"
#include "framework/genericmodel.h"
#include "timetracking/recentactivitybackend.h"
#include "timetracking/recentactivityday.h"
#include "timetracking/recentactivityitem.h"
#include "timetracking/timeeffortbackend.h"

#include <QLocale>
#include <QSet>
#include <QTest>

namespace {

// Built without a time spec, so it is local time. The rows below count their days from this date,
// which keeps "Heute" and "Gestern" true on whatever day the tests run.
const QDateTime Now(QDate(2025, 11, 20), QTime(13, 0));

using Record = RecentActivityBackend::ActivityItem;

// An effort of an hour that finished at 10:00 local time daysAgo days before today; a running
// one started at 12:30 today.
TimeEffortPtr effort(int number, int daysAgo, bool running = false)
{
    auto made = TimeEffortPtr::create();
    made->guid = QStringLiteral("{e%1}").arg(number);
    const QDate day = Now.date().addDays(-daysAgo);
    made->startDateLocal = running ? QDateTime(day, QTime(12, 30)) : QDateTime(day, QTime(9, 0));
    // The UTC field is derived from the local one, so both name the same moment with that day's
    // own offset: in Berlin 09:00 is 08:00 UTC today, but 07:00 UTC 30 days earlier, on 21
    // October, which is still summer time.
    made->startDate = made->startDateLocal.toUTC();
    // A running effort keeps both finish dates null, so its day has to come from the clock and not
    // from these fields.
    if (!running) {
        made->finishDateLocal = QDateTime(day, QTime(10, 0));
        made->finishDate = made->finishDateLocal.toUTC();
    }
    made->creatorGuid = QStringLiteral("{anna}");
    made->contextGuid = QStringLiteral("{task}");
    made->contextEntityType = 7;
    return made;
}

// Keeps the model's order and any repeated day, so a caller can see a day that was listed twice.
QList<QDate> dates(const RecentActivityBackend& backend)
{
    QList<QDate> result;
    for (const RecentActivityDay* day : backend.days()->items())
        result << day->date();
    return result;
}

// Gives one text per entry, not per section: two entries of one day yield the same head twice.
QStringList sections(const RecentActivityBackend& backend)
{
    QStringList result;
    for (const RecentActivityItem* item : backend.items()->items())
        result << item->dateSection();
    return result;
}

Record record(const QString& guid, const QString& begin, const QString& end, const QString& user = "{anna}")
{
    const auto at = [](const QString& text) { return QDateTime::fromString(text, "yyyy-MM-dd hh:mm:ss"); };
    // The values go by position and several neighbours are strings, so a member moved within the
    // record could still compile here with the values swapped. All records share one context
    // object.
    return {at(begin), at(end), QString(), user, QString(), QStringLiteral("{task}"), QStringLiteral("task"), guid};
}

} // namespace

class tst_RecentActivityBackend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init() and cleanup() around each data row, so a row that fails cannot leave the
    // clock pinned for the next one.
    void init() { LocalClock::setNow(Now); }
    void cleanup() { LocalClock::reset(); }

    void sevenDaysAtATime_data();
    void sevenDaysAtATime();
    void sectionHeadsAndEntryTexts_data();
    void sectionHeadsAndEntryTexts();
    void syncKeepsOneEntryPerEffort();
    void emptySyncKeepsTheCounts();
};

void tst_RecentActivityBackend::sevenDaysAtATime_data()
{
    QTest::addColumn<bool>("running");
    // Ascending, because the effort list must run from the latest end back; the running effort, if
    // there is one, goes ahead of them.
    QTest::addColumn<QList<int>>("daysAgo");
    // Per call: the days shown after it, and whether more remain.
    QTest::addColumn<QList<int>>("daysShown");
    QTest::addColumn<QList<bool>>("more");

    // The running effort and the one finished today share a day, so 11 efforts make 10 days: 7
    // after the first call and the other 3 after the second.
    QTest::newRow("running plus ten finish dates, today among them")
        << true << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9} << QList<int>{7, 10} << QList<bool>{true, false};
    QTest::newRow("running plus nine earlier days")
        << true << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9} << QList<int>{7, 10} << QList<bool>{true, false};
    // Days with an effort are counted, not calendar days: the first call reaches back to 10 days
    // ago to find seven.
    QTest::newRow("ten finished days, with gaps")
        << false << QList<int>{0, 2, 3, 5, 8, 9, 10, 12, 20, 30} << QList<int>{7, 10} << QList<bool>{true, false};
    QTest::newRow("one day") << false << QList<int>{1, 1} << QList<int>{1} << QList<bool>{false};
    // The running effort's today and six earlier days fill the seven exactly, so the first call
    // must already say that nothing remains.
    QTest::newRow("exactly seven days") << true << QList<int>{1, 2, 3, 4, 5, 6} << QList<int>{7}
                                        << QList<bool>{false};
}

void tst_RecentActivityBackend::sevenDaysAtATime()
{
    QFETCH(bool, running);
    QFETCH(QList<int>, daysAgo);
    QFETCH(QList<int>, daysShown);
    QFETCH(QList<bool>, more);

    TimeEffortBackend efforts;
    // The effort list's order: latest end first, a running effort ending now.
    if (running)
        efforts.efforts << effort(0, 0, true);
    for (int i = 0; i < daysAgo.size(); ++i)
        efforts.efforts << effort(i + 1, daysAgo.at(i));

    RecentActivityBackend target;
    // Without a source the answer is that nothing more remains. The same target is filled below,
    // so a day added here would show in the first count.
    QVERIFY(!populateRecentActivityFromTimeEfforts(nullptr, &target, 7));
    // The target is not emptied between the calls; each one goes on where the last stopped, so the
    // numbers of days add up.
    for (int call = 0; call < daysShown.size(); ++call) {
        QCOMPARE(populateRecentActivityFromTimeEfforts(&efforts, &target, 7), more.at(call));
        const QList<QDate> shown = dates(target);
        QCOMPARE(shown.size(), daysShown.at(call));
        QCOMPARE(QSet<QDate>(shown.begin(), shown.end()).size(), shown.size());
    }
    // Every effort once, under the day of its end (a running one under today).
    QCOMPARE(target.items()->rowCount(), efforts.efforts.size());
    // Built in the order of first appearance: efforts of one day stand next to each other in the
    // list and collapse into one date.
    QList<QDate> expected;
    for (const TimeEffortPtr& one : qAsConst(efforts.efforts)) {
        const QDate day = one->isRunning() ? Now.date() : one->finishDateLocal.date();
        if (!expected.contains(day))
            expected << day;
    }
    QCOMPARE(dates(target), expected);
    // Nothing is left to add.
    QVERIFY(!populateRecentActivityFromTimeEfforts(&efforts, &target, 7));
    QCOMPARE(dates(target), expected);
}

void tst_RecentActivityBackend::sectionHeadsAndEntryTexts_data()
{
    QTest::addColumn<int>("daysAgo");
    QTest::addColumn<QString>("label");

    QTest::newRow("today") << 0 << "Heute";
    QTest::newRow("yesterday") << 1 << "Gestern";
    // Only today and yesterday have a word of their own. The expected date is formatted with the
    // default locale, and tomorrow gets a date as well.
    QTest::newRow("two days ago") << 2 << QLocale().toString(Now.date().addDays(-2), "dddd, d. MMM");
    QTest::newRow("tomorrow") << -1 << QLocale().toString(Now.date().addDays(1), "dddd, d. MMM");
}

void tst_RecentActivityBackend::sectionHeadsAndEntryTexts()
{
    QFETCH(int, daysAgo);
    QFETCH(QString, label);

    // An effort from 22:00 to 23:02:05 and one of a single minute; 3725 + 60 s on the day.
    const QDate day = Now.date().addDays(-daysAgo);
    const QString date = day.toString(Qt::ISODate);
    RecentActivityBackend backend;
    backend.addActivityItems({record("{long}", date + " 22:00:00", date + " 23:02:05"),
                              record("{short}", date + " 08:00:00", date + " 08:01:00")});

    // The head adds up seconds, not the entry texts: 3725 + 60 = 3785 s is 63 minutes and 5
    // seconds, shown without the seconds. In the row for today the long effort ends after the
    // pinned 13:00 and still counts in full.
    const QString head = label + " - 1 Stunde und 3 Minuten";
    QCOMPARE(sections(backend), (QStringList{head, head}));
    const RecentActivityItem* longer = backend.items()->item(0);
    QCOMPARE(longer->effortGuid(), QStringLiteral("{long}"));
    QCOMPARE(longer->shortDurationText(), QStringLiteral("01h 02m 05s"));
    QCOMPARE(longer->rangeTimeText(), QStringLiteral("22:00 - 23:02"));
    QCOMPARE(longer->durationText(), QStringLiteral("1 Stunde und 2 Minuten"));
    // Parts that are zero are left out: 60 s gives "01m", with neither hours nor seconds.
    QCOMPARE(backend.items()->item(1)->shortDurationText(), QStringLiteral("01m"));
    QCOMPARE(backend.days()->item(0)->items()->rowCount(), 2);
}

void tst_RecentActivityBackend::syncKeepsOneEntryPerEffort()
{
    RecentActivityBackend backend;
    // Two efforts of one user starting in the same second, and a repeat of the first.
    backend.setActivityItems({record("{a}", "2025-11-20 08:00:00", "2025-11-20 08:30:00"),
                              record("{b}", "2025-11-20 08:00:00", "2025-11-20 08:10:00"),
                              record("{a}", "2025-11-19 08:00:00", "2025-11-19 08:10:00")});
    QCOMPARE(backend.items()->rowCount(), 2);
    QCOMPARE(backend.items()->item(0)->effortGuid(), QStringLiteral("{a}"));
    QCOMPARE(backend.items()->item(1)->effortGuid(), QStringLiteral("{b}"));
    QCOMPARE(dates(backend), QList<QDate>{Now.date()});
    // 30 and 10 minutes make 2400 s. The repeat of {a} carries another day and 10 minutes of its
    // own; the first record won, so neither shows up.
    QCOMPARE(backend.days()->item(0)->durationSeconds(), Q_INT64_C(2400));
    QCOMPARE(backend.contextObjectGuidFromEffortGuid("{b}"), QStringLiteral("{task}"));

    // The entry that stays is the same object; the day follows its new end.
    RecentActivityItem* kept = backend.items()->item(1);
    backend.setActivityItems({record("{b}", "2025-11-19 08:00:00", "2025-11-19 08:10:00"),
                              record("{c}", "2025-11-18 08:00:00", "2025-11-18 09:00:00", "{gina}")});
    QCOMPARE(backend.items()->rowCount(), 2);
    // Compares pointers: the entry moved from row 1 to row 0 when {a} left, but was updated in
    // place and not made anew.
    QCOMPARE(backend.items()->item(0), kept);
    QCOMPARE(kept->end(), QDateTime(QDate(2025, 11, 19), QTime(8, 10)));
    QCOMPARE(dates(backend), (QList<QDate>{Now.date().addDays(-1), Now.date().addDays(-2)}));
    QCOMPARE(sections(backend), (QStringList{"Gestern - 10 Minuten", backend.days()->item(1)->dayLabel()
                                                                        + " - 1 Stunde"}));
    QCOMPARE(backend.days()->item(0)->items()->item(0)->effortGuid(), QStringLiteral("{b}"));
    QCOMPARE(backend.distinctUserCount(), 2);
}

void tst_RecentActivityBackend::emptySyncKeepsTheCounts()
{
    RecentActivityBackend backend;
    backend.setActivityItems({record("{a}", "2025-11-20 08:00:00", "2025-11-20 08:30:00"),
                              record("{b}", "2025-11-19 08:00:00", "2025-11-19 08:30:00", "{gina}")});
    backend.setActivityItems({});
    QCOMPARE(backend.items()->rowCount(), 0);
    QCOMPARE(backend.days()->rowCount(), 0);
    // An empty sync removes the rows but leaves both counts as the sync before it set them: two
    // users on one context object.
    QCOMPARE(backend.distinctUserCount(), 2);
    QCOMPARE(backend.distinctContextCount(), 1);
}

QTEST_MAIN(tst_RecentActivityBackend)
#include "tst_recentactivitybackend.moc"
