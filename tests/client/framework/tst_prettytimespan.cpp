// Time spans in German texts and typed durations, and the time field's slot list, under a German
// locale (system and default, as the program's start gives them) with the clock pinned to
// Thursday, 4 March 2021, 12:00 in Berlin.

#include "foundation/localclock.h"
#include "framework/prettytimespan.h"
#include "framework/timetextbackend.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace {

// Expected values depend on this moment: a span that would reach past 12:00 is moved back, and
// dates in 2021 show no year as long as the whole span lies in that year.
const QDateTime PinnedNow(QDate(2021, 3, 4), QTime(12, 0), Qt::LocalTime);
// Far enough before now that typed durations up to a week and a half stay in the past.
const QDateTime Base(QDate(2021, 2, 1), QTime(8, 0), Qt::LocalTime);

qlonglong secs(const QDateTime& time)
{
    return time.toSecsSinceEpoch();
}

QDateTime at(int year, int month, int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime);
}

// Counts of every signal of a span, so a test also proves that nothing else fired.
struct Spies
{
    explicit Spies(PrettyTimespan& span)
        : timespan(&span, &PrettyTimespan::timespanChanged)
        , durationText(&span, &PrettyTimespan::durationTextChanged)
        , hourlyMode(&span, &PrettyTimespan::hourlyModeChanged)
        , hoursPerDay(&span, &PrettyTimespan::hoursPerDayChanged)
        , lowerLimit(&span, &PrettyTimespan::lowerLimitChanged)
        , upperLimit(&span, &PrettyTimespan::upperLimitChanged)
    {
    }
    // Sums up the signals of the settings, which a typed duration must leave alone.
    int others() const { return hourlyMode.count() + hoursPerDay.count() + lowerLimit.count() + upperLimit.count(); }

    QSignalSpy timespan;
    QSignalSpy durationText;
    QSignalSpy hourlyMode;
    QSignalSpy hoursPerDay;
    QSignalSpy lowerLimit;
    QSignalSpy upperLimit;
};

} // namespace

// The tests share the pinned clock and the default locale and nothing else. QTest calls init() and
// cleanup() around every data row, so each row starts from the same moment, and each test makes
// its own span or backend.
class TestPrettyTimespan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void typedDuration_data();
    void typedDuration();
    void typedDurationMovesTheSpan_data();
    void typedDurationMovesTheSpan();
    void durationText_data();
    void durationText();
    void spanTexts_data();
    void spanTexts();
    void limits();
    void roundToNextQuarterHour_data();
    void roundToNextQuarterHour();
    void beginTimeText_data();
    void beginTimeText();
    void datesKeepTheOrder();
    void timeSlots_data();
    void timeSlots();
    void slotLabelsMeasureFromDurationFrom();
};

void TestPrettyTimespan::initTestCase()
{
    // The short duration texts of the slot labels take the system locale (see CMakeLists.txt).
    QCOMPARE(QLocale::system().name(), QStringLiteral("de_DE"));
    // The default locale is separate from the system locale: it is the one that a plain QLocale()
    // takes, so both have to be German.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

void TestPrettyTimespan::init()
{
    LocalClock::setNow(PinnedNow);
}

void TestPrettyTimespan::cleanup()
{
    LocalClock::reset();
}

// Each row starts from a span of 3600 s. An expected duration of 3600 therefore means that the
// span stayed as it was, either because the text was unreadable or because it named the same
// length.
void TestPrettyTimespan::typedDuration_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("hourly");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<int>("duration");

    QTest::newRow("1,5 h") << "1,5 h" << false << true << 5400;
    QTest::newRow("1,5 Std") << "1,5 Std" << false << true << 5400;
    QTest::newRow("90 Min") << "90 Min" << false << true << 5400;
    QTest::newRow("hours and minutes in words") << "2 Stunden 30 Minuten" << false << true << 9000;
    QTest::newRow("2h30m") << "2h30m" << false << true << 9000;
    QTest::newRow("clock form") << "1:30" << false << true << 5400;
    // Without a unit the number counts as hours, so 90 is 324000 s and not an hour and a half.
    QTest::newRow("bare number is hours") << "90" << false << true << 90 * 3600;
    // The test sets 8 hours a day for every row, but they count only in hourly mode: two days are
    // 172800 s here and 57600 s in the next row.
    QTest::newRow("2 Tage") << "2 Tage" << false << true << 2 * 86400;
    QTest::newRow("2 Tage at 8 hours a day") << "2 Tage" << true << true << 16 * 3600;
    QTest::newRow("a week is five days") << "1 Woche" << false << true << 5 * 86400;
    // The five days of the week and the two single days add up to seven.
    QTest::newRow("1 Woche 2 Tage") << "1 Woche 2 Tage" << false << true << 7 * 86400;
    QTest::newRow("45 Sekunden") << "45 Sekunden" << false << true << 45;
    // Units are expected from large to small. With the minutes first only the 2 hours count, which
    // gives 7200 s and not 9000.
    QTest::newRow("unit after a smaller one is missed") << "30 Minuten 2 Stunden" << false << true << 7200;
    QTest::newRow("unreadable keeps the span") << "abc" << false << false << 3600;
    // Zero is a readable duration, so the span shrinks to nothing, while unreadable text leaves it
    // alone.
    QTest::newRow("0 is zero") << "0" << false << true << 0;
    QTest::newRow("same duration only shows it again") << "1 h" << false << true << 3600;
}

void TestPrettyTimespan::typedDuration()
{
    QFETCH(QString, text);
    QFETCH(bool, hourly);
    QFETCH(bool, readable);
    QFETCH(int, duration);

    PrettyTimespan span;
    span.setTimespan(secs(Base), secs(Base) + 3600);
    span.setHourlyMode(hourly);
    span.setHoursPerDay(8);
    // Made after the setup, so that the setters above do not show up in the counts.
    Spies spies(span);

    QCOMPARE(span.setDurationText(text), readable);
    QCOMPARE(span.duration(), duration);
    // With no anchor given, the begin stays and the end moves.
    QCOMPARE(span.beginDateTime(), Base);
    // timespanChanged comes only when the span really changes. durationTextChanged comes in every
    // row, even for unreadable text, so a field that listens to it can replace what was typed with
    // the span's own text.
    QCOMPARE(spies.timespan.count(), duration == 3600 ? 0 : 1);
    QCOMPARE(spies.durationText.count(), 1);
    QCOMPARE(spies.others(), 0);
}

void TestPrettyTimespan::typedDurationMovesTheSpan_data()
{
    QTest::addColumn<QDateTime>("begin");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<bool>("anchorFront");
    QTest::addColumn<QDateTime>("newBegin");
    QTest::addColumn<QDateTime>("newEnd");

    const QDateTime hourAgo = PinnedNow.addSecs(-3600);
    // The span runs from 8:00 to 9:00. Two hours make it 8:00 to 10:00 with the begin as anchor,
    // and 7:00 to 9:00 in the next row with the end as anchor.
    QTest::newRow("end moves") << Base << Base.addSecs(3600) << true << Base << Base.addSecs(7200);
    QTest::newRow("begin moves") << Base << Base.addSecs(3600) << false << Base.addSecs(-3600) << Base.addSecs(3600);
    // An empty span at 11:00 would end at 13:00 after two hours, past the pinned 12:00. The whole
    // span moves back to 10:00 to 12:00, although the begin was the anchor.
    QTest::newRow("never into the future") << hourAgo << hourAgo << true << PinnedNow.addSecs(-7200) << PinnedNow;
}

void TestPrettyTimespan::typedDurationMovesTheSpan()
{
    QFETCH(QDateTime, begin);
    QFETCH(QDateTime, end);
    QFETCH(bool, anchorFront);
    QFETCH(QDateTime, newBegin);
    QFETCH(QDateTime, newEnd);

    PrettyTimespan span;
    span.setTimespan(secs(begin), secs(end));
    QVERIFY(span.setDurationText(QStringLiteral("2 h"), anchorFront));
    QCOMPARE(span.beginDateTime(), newBegin);
    QCOMPARE(span.endDateTime(), newEnd);
}

void TestPrettyTimespan::durationText_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<bool>("hourly");
    QTest::addColumn<QString>("text");

    // An empty span is shown in hours, while a span of less than a minute is shown in seconds.
    QTest::newRow("0") << 0 << false << "0 Stunden";
    // Seconds have no singular form here, unlike minutes, hours and days.
    QTest::newRow("1 s, word for word") << 1 << false << "1 Sekunden";
    QTest::newRow("45 s") << 45 << false << "45 Sekunden";
    QTest::newRow("60 s") << 60 << false << "1 Minute";
    QTest::newRow("seconds dropped from a minute on") << 119 << false << "1 Minute";
    QTest::newRow("120 s") << 120 << false << "2 Minuten";
    QTest::newRow("3600 s") << 3600 << false << "1 Stunde";
    QTest::newRow("3660 s") << 3660 << false << "1 Stunde und 1 Minute";
    QTest::newRow("7200 s") << 7200 << false << "2 Stunden";
    QTest::newRow("9000 s") << 9000 << false << "2 Stunden und 30 Minuten";
    // One day and 30 s: the seconds drop out and no unit with a zero count is named.
    QTest::newRow("86430 s") << 86430 << false << "1 Tag";
    QTest::newRow("90000 s") << 90000 << false << "1 Tag und 1 Stunde";
    // Hourly mode does not split off days, so the same 90000 s read as 25 hours.
    QTest::newRow("90000 s hourly") << 90000 << true << "25 Stunden";
    // Three parts are joined by a comma first and "und" before the last.
    QTest::newRow("90060 s") << 90060 << false << "1 Tag, 1 Stunde und 1 Minute";
    QTest::newRow("days and minutes") << 2 * 86400 + 120 << false << "2 Tage und 2 Minuten";
}

void TestPrettyTimespan::durationText()
{
    QFETCH(int, seconds);
    QFETCH(bool, hourly);
    QFETCH(QString, text);

    PrettyTimespan span;
    span.setTimespan(secs(Base), secs(Base) + seconds);
    span.setHourlyMode(hourly);
    QCOMPARE(span.durationText(), text);
}

void TestPrettyTimespan::spanTexts_data()
{
    QTest::addColumn<QDateTime>("begin");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<QString>("beginText");
    QTest::addColumn<QString>("endText");
    QTest::addColumn<QString>("beginDateText");

    // Within one day the begin text holds only the date and the end text both times. Over several
    // days each text has its own date and time, and the dash closes the begin text.
    QTest::newRow("one day") << at(2021, 3, 4, 9, 0) << at(2021, 3, 4, 10, 30) << "Donnerstag 4. März"
                             << "9:00 \u2013 10:30" << "Donnerstag 4. März";
    QTest::newRow("two days") << at(2021, 3, 1, 9, 5) << at(2021, 3, 4, 10, 30) << "Montag 1. März, 9:05 \u2013"
                              << "Donnerstag 4. März, 10:30" << "Montag 1. März";
    // The year stands in both texts, even for the end, which lies in the year of the pinned clock.
    QTest::newRow("other year") << at(2020, 12, 31, 22, 0) << at(2021, 1, 1, 1, 0)
                                << "Donnerstag 31. Dezember 2020, 22:00 \u2013" << "Freitag 1. Januar 2021, 1:00"
                                << "Donnerstag 31. Dezember 2020";
}

void TestPrettyTimespan::spanTexts()
{
    QFETCH(QDateTime, begin);
    QFETCH(QDateTime, end);
    QFETCH(QString, beginText);
    QFETCH(QString, endText);
    QFETCH(QString, beginDateText);

    PrettyTimespan span;
    span.setTimespan(secs(begin), secs(end));
    QCOMPARE(span.beginText(), beginText);
    QCOMPARE(span.endText(), endText);
    QCOMPARE(span.beginDateText(), beginDateText);
    QCOMPARE(span.beginTimeText(), begin.toString(QStringLiteral("h:mm")));
    QCOMPARE(span.endTimeText(), end.toString(QStringLiteral("h:mm")));
}

void TestPrettyTimespan::limits()
{
    PrettyTimespan span;
    // The hours are not split into days, so 27 stays 27, while minutes and seconds are filled up
    // to two digits.
    span.setTimespan(secs(Base), secs(Base) + 27 * 3600 + 3 * 60 + 4);
    QCOMPARE(span.durationHours(), QStringLiteral("27"));
    QCOMPARE(span.durationMinutes(), QStringLiteral("03"));
    QCOMPARE(span.durationSeconds(), QStringLiteral("04"));

    Spies spies(span);
    // Times this close to the start of the epoch are refused: nothing fires, and the begin is
    // still Base further down.
    span.setTimespan(50, 5000);
    QCOMPARE(spies.timespan.count() + spies.durationText.count(), 0);

    const qlonglong lower = secs(Base) + 3600;
    const qlonglong upper = secs(Base) + 5 * 3600;
    span.setLowerLimit(lower);
    span.setUpperLimit(upper);
    QCOMPARE(spies.lowerLimit.count(), 1);
    QCOMPARE(spies.upperLimit.count(), 1);
    // Limits wait for the next change of the span.
    QCOMPARE(span.beginDateTime(), Base);
    QCOMPARE(spies.timespan.count(), 0);

    // The limits are 9:00 and 13:00, so a span from 8:00 to 14:00 is cut at both ends. Both cuts
    // together must give one signal, not two.
    span.setTimespan(lower - 3600, upper + 3600);
    QCOMPARE(secs(span.beginDateTime()), lower);
    QCOMPARE(secs(span.endDateTime()), upper);
    QCOMPARE(spies.timespan.count(), 1);
    QCOMPARE(spies.durationText.count(), 1);

    // The upper limit does not pull the begin back. It stays 100 s past the limit, and the end,
    // which may not lie before it, falls on the same moment: duration 0.
    span.setTimespan(upper + 100, upper + 200);
    QCOMPARE(secs(span.beginDateTime()), upper + 100);
    QCOMPARE(secs(span.endDateTime()), upper + 100);
}

void TestPrettyTimespan::roundToNextQuarterHour_data()
{
    QTest::addColumn<QDateTime>("begin");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<QDateTime>("roundedBegin");
    QTest::addColumn<QDateTime>("roundedEnd");

    // Despite its name the method goes to the nearest quarter, and it looks at the minutes alone:
    // minute 7 goes back to 0 and the 30 seconds remain.
    QTest::newRow("back, seconds kept") << at(2021, 3, 1, 10, 7, 30) << at(2021, 3, 1, 11, 7, 30)
                                        << at(2021, 3, 1, 10, 0, 30) << at(2021, 3, 1, 11, 0, 30);
    // From the eighth minute after a quarter the time goes forward: 10:08 becomes 10:15 and 10:38
    // becomes 10:45.
    QTest::newRow("forward") << at(2021, 3, 1, 10, 8) << at(2021, 3, 1, 10, 38) << at(2021, 3, 1, 10, 15)
                             << at(2021, 3, 1, 10, 45);
    QTest::newRow("on the quarter") << at(2021, 3, 1, 10, 30) << at(2021, 3, 1, 11, 0) << at(2021, 3, 1, 10, 30)
                                    << at(2021, 3, 1, 11, 0);
    // The end wraps to midnight of its own day, before the begin, which then takes it along.
    QTest::newRow("end wraps within its day") << at(2021, 3, 1, 23, 40) << at(2021, 3, 1, 23, 56)
                                              << at(2021, 3, 1, 23, 45) << at(2021, 3, 1, 23, 45);
}

void TestPrettyTimespan::roundToNextQuarterHour()
{
    QFETCH(QDateTime, begin);
    QFETCH(QDateTime, end);
    QFETCH(QDateTime, roundedBegin);
    QFETCH(QDateTime, roundedEnd);

    PrettyTimespan span;
    span.setTimespan(secs(begin), secs(end));
    span.roundToNextQuarterHour();
    QCOMPARE(span.beginDateTime(), roundedBegin);
    QCOMPARE(span.endDateTime(), roundedEnd);
}

void TestPrettyTimespan::beginTimeText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QTime>("begin");

    // The odd 20 seconds tell an untouched begin from one that was read, since a time that was
    // read has no seconds.
    const QTime unchanged(8, 15, 20);
    QTest::newRow("9:30") << "9:30" << QTime(9, 30);
    QTest::newRow("930") << "930" << QTime(9, 30);
    // The last two digits are the minutes and what stands before them the hours, so a lone 9 is
    // 0:09.
    QTest::newRow("9 is minutes") << "9" << QTime(0, 9);
    // The place of the colon does not count: the digits 125 are read as 1:25.
    QTest::newRow("12:5") << "12:5" << QTime(1, 25);
    QTest::newRow("25:00 is unreadable") << "25:00" << unchanged;
    QTest::newRow("letters are unreadable") << "neun" << unchanged;
}

void TestPrettyTimespan::beginTimeText()
{
    QFETCH(QString, text);
    QFETCH(QTime, begin);

    PrettyTimespan span;
    const QDateTime end = at(2021, 3, 1, 18, 0);
    span.setTimespan(secs(at(2021, 3, 1, 8, 15, 20)), secs(end));
    Spies spies(span);

    span.setBeginTimeText(text);
    // Only the time of day is replaced; the begin keeps its date, and the end does not move along.
    QCOMPARE(span.beginDateTime(), QDateTime(QDate(2021, 3, 1), begin, Qt::LocalTime));
    QCOMPARE(span.endDateTime(), end);
    QCOMPARE(spies.timespan.count(), begin == QTime(8, 15, 20) ? 0 : 1);
}

void TestPrettyTimespan::datesKeepTheOrder()
{
    PrettyTimespan span;
    span.setTimespan(secs(at(2021, 3, 1, 9, 0)), secs(at(2021, 3, 2, 10, 0)));

    // A begin after the end's day takes the end along: duration 0.
    span.setBeginDate(QDate(2021, 3, 3));
    QCOMPARE(span.beginDateTime(), at(2021, 3, 3, 9, 0));
    QCOMPARE(span.endDateTime(), at(2021, 3, 3, 9, 0));

    // An end before the begin's day moves the begin back so that the duration stays.
    span.setEndDate(QDate(2021, 3, 5));
    span.setEndDate(QDate(2021, 3, 1));
    // The span ran from 3 to 5 March at 9:00, so its two days put the begin on 27 February. Both
    // ends keep their time of day.
    QCOMPARE(span.endDateTime(), at(2021, 3, 1, 9, 0));
    QCOMPARE(span.beginDateTime(), at(2021, 2, 27, 9, 0));
}

// A day has 48 slots, one for each half hour. A focus time between two of them becomes an entry of
// its own: 9:45 follows 9:30 at index 19 and gets index 20, and the count rises to 49.
void TestPrettyTimespan::timeSlots_data()
{
    QTest::addColumn<QTime>("focus");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("focusIndex");

    QTest::newRow("between slots") << QTime(9, 45) << 49 << 20;
    QTest::newRow("on a slot") << QTime(10, 0) << 48 << 20;
    QTest::newRow("first slot") << QTime(0, 0) << 48 << 0;
    QTest::newRow("after the last slot") << QTime(23, 45) << 49 << 48;
}

void TestPrettyTimespan::timeSlots()
{
    QFETCH(QTime, focus);
    QFETCH(int, count);
    QFETCH(int, focusIndex);

    TimeTextBackend backend;
    QSignalSpy contentChanged(&backend, &TimeTextBackend::contentChanged);
    backend.setFocusDateTime(at(2021, 3, 1, 12, 0));
    // The time goes in as digits with milliseconds, 094500000 for 9:45. It replaces only the time
    // of day, so the date has to be set before.
    backend.setFocusTime(focus.toString(QStringLiteral("HHmmss")) + QStringLiteral("000"));
    QCOMPARE(backend.focusDateTime(), QDateTime(QDate(2021, 3, 1), focus, Qt::LocalTime));
    // The setters do not announce new content; that is left to update().
    QCOMPARE(contentChanged.count(), 0);

    backend.update();
    // Nothing has changed since the first update, so this one must not signal again.
    backend.update();
    QCOMPARE(contentChanged.count(), 1);
    const QJsonArray content = backend.content();
    QCOMPARE(content.size(), count);
    for (int i = 0; i < content.size(); ++i) {
        const QJsonObject entry = content.at(i).toObject();
        QCOMPARE(entry.value("focus").toBool(), i == focusIndex);
        // Without a start for durations the label is the bare time, so all of it can be parsed.
        const QTime time = QTime::fromString(entry.value("label").toString(), QStringLiteral("HH:mm"));
        QVERIFY2(time.isValid(), qPrintable(entry.value("label").toString()));
        QCOMPARE(entry.value("isoDateTime").toString(), QDateTime(QDate(2021, 3, 1), time).toString(Qt::ISODate));
        // Strictly rising times also prove that a focus on a slot is not listed twice.
        if (i > 0)
            QVERIFY(QTime::fromString(content.at(i - 1).toObject().value("label").toString(), "HH:mm") < time);
    }
    QCOMPARE(content.at(focusIndex).toObject().value("label").toString(), focus.toString(QStringLiteral("HH:mm")));
}

void TestPrettyTimespan::slotLabelsMeasureFromDurationFrom()
{
    TimeTextBackend backend;
    // The focus lies on a slot, so there is no extra entry and the index counts half hours from
    // midnight: 17 is 8:30.
    backend.setFocusDateTime(at(2021, 3, 1, 12, 0));
    backend.setDurationFrom(at(2021, 3, 1, 9, 0));
    backend.update();

    QStringList labels;
    for (const QJsonValue& entry : backend.content())
        labels.append(entry.toObject().value("label").toString());
    QCOMPARE(labels.at(17), QStringLiteral("08:30"));
    // Slots before the start and the start itself carry no duration; the first one follows half an
    // hour later.
    QCOMPARE(labels.at(18), QStringLiteral("09:00"));
    QCOMPARE(labels.at(19), QStringLiteral("09:30 (30 Min.)"));
    // From one hour on the label uses decimal hours with a German comma: 10:30 is 1.5 hours after
    // 9:00.
    QCOMPARE(labels.at(21), QStringLiteral("10:30 (1,5 Std.)"));
    QCOMPARE(labels.at(47), QStringLiteral("23:30 (14,5 Std.)"));
}

QTEST_GUILESS_MAIN(TestPrettyTimespan)

#include "tst_prettytimespan.moc"
