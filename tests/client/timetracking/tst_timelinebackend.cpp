// The timeline's model without a server: which collapsed stretches (skips) a fill gets, how the
// viewport is kept out of skips and inside the overview, the layout of the unit scales and bars in
// pixels (widths that add up to the viewport, the linear layout when skips would not fit, hour
// scales capped by the overview width), timestamp <-> pixel round trips, and the week texts.
// Local dates are Europe/Berlin.

#include "foundation/localclock.h"
#include "qmlregistration.h"
#include "framework/genericmodel.h"
#include "timetracking/timedensityobject.h"
#include "timetracking/timelinebackend.h"
#include "timetracking/timelinefill.h"
#include "timetracking/timelineevent.h"
#include "timetracking/timelinerow.h"
#include "timetracking/timelinerowfilter.h"
#include "timetracking/timelineskip.h"
#include "session/userlistdataitem.h"

#include <QPointer>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

#include <ctime>

namespace {

using Span = QPair<qint64, qint64>;
using Spans = QVector<Span>;
using RowSpans = QVector<Spans>;

// Offsets in the skip tables count from here; -1 stands for "no timestamp" (a point event).
constexpr qint64 Base = 1800000000;
// The width handed to refreshTimeDensity and again to the conversions between viewport pixels and
// time. Positions from the two agree when both get the same width, so tests pass this constant to
// both.
constexpr double ContentWidth = 900;
constexpr double OverviewWidth = 2000;

// A negative offset becomes 0 and not a time before Base, so a test that needs such a time adds to
// Base itself, as the viewport test does for -400.
qint64 at(qint64 offset)
{
    return offset < 0 ? 0 : Base + offset;
}

// The result depends on the process's time zone, which initTestCase sets. Qt Test runs that slot
// before any _data function, so the dates in the tables are already read as Berlin's.
qint64 local(int year, int month, int day, int hour = 0, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime).toSecsSinceEpoch();
}

// One fill the way the views' fillers make it: rows and events, the skips over the range, the
// end of the fill.
void fill(TimelineBackend& timeline, const RowSpans& rows, Span range, qint64 minSkip)
{
    // Skips are derived from the rows' events, so the rows have to be complete before
    // autoInsertTimelineSkips runs, and both belong between beginAdd and endAdd.
    timeline.beginAdd();
    for (const Spans& events : rows) {
        TimelineRow* row = timeline.addRow();
        for (const Span& event : events)
            row->addEvent(at(event.first), at(event.second), QString(), TimelineSemantics::RelatedType::TimeEffort, 0,
                          QString(), {});
    }
    timeline.autoInsertTimelineSkips(at(range.first), at(range.second), minSkip);
    timeline.endAdd();
}

// Turns the absolute times of the skips back into offsets from Base, so a result compares directly
// with the tables. The cast is unchecked and relies on timelineSkips() holding TimelineSkip
// elements.
Spans skipsOf(const TimelineBackend& timeline)
{
    Spans skips;
    const auto* model = static_cast<GenericModel<TimelineSkip>*>(timeline.timelineSkips());
    for (const TimelineSkip* skip : model->items())
        skips.append({ skip->beginTimestamp() - Base, skip->endTimestamp() - Base });
    return skips;
}

// An unchecked cast as well: it fits the scale models (hours, days, weeks, months, quarters,
// years), whose elements are TimeDensityObject, and must not be used on the models of rows or
// skips.
GenericModel<TimeDensityObject>* units(GenericModelBase* model)
{
    return static_cast<GenericModel<TimeDensityObject>*>(model);
}

// The timeline of the layout tests: the overview span, its skips (added directly, in time order)
// and one row of bars, all shown.
void prepare(TimelineBackend& timeline, Span overview, const Spans& skips, const Spans& bars = {})
{
    // Unlike in fill(), the spans here are absolute timestamps and go in as they are. Adding the
    // skips by hand gives a test their exact bounds, without the margins that
    // autoInsertTimelineSkips takes off.
    timeline.beginAdd();
    TimelineRow* row = timeline.addRow();
    for (const Span& bar : bars)
        row->addEvent(bar.first, bar.second, QString(), TimelineSemantics::RelatedType::TimeEffort, 0, QString(), {});
    for (const Span& skip : skips)
        timeline.addSkip(skip.first, skip.second);
    timeline.endAdd();
    // The overview bounds the viewport, so it is set before the callers pick their own viewport
    // with setTimespan.
    timeline.setOverviewTimespan(overview.first, overview.second);
}

// n one-day skips, one every third day from 2 March 2027 on.
Spans dailySkips(int n)
{
    Spans skips;
    for (int i = 0; i < n; ++i) {
        // Skip i begins at 6:00 on 2 March plus 3 * i days: i = 3 gives 11 March, i = 18 gives 25
        // April. addDays keeps the local clock time, and no skip up to n = 20 contains the change
        // to summer time on 28 March, so each lasts 86400 seconds.
        const QDateTime day(QDate(2027, 3, 2).addDays(3 * i), QTime(6, 0), Qt::LocalTime);
        skips.append({ day.toSecsSinceEpoch(), day.addDays(1).toSecsSinceEpoch() });
    }
    return skips;
}

} // namespace

// addColumn and QFETCH carry these types in the test table, which needs them declared as
// metatypes. The macro specialises a Qt template and so has to stand at global scope, after the
// unnamed namespace is closed.
Q_DECLARE_METATYPE(Span)
Q_DECLARE_METATYPE(Spans)
Q_DECLARE_METATYPE(RowSpans)

class tst_TimelineBackend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the first test, and cleanup after each test and each data row.
    // A slot with the suffix _data fills the table for the slot of the same name without it.
    void initTestCase();
    void cleanup();
    void skipsWhereEveryRowLeavesAGap_data();
    void skipsWhereEveryRowLeavesAGap();
    void rowsWithMoreTimeComeFirst();
    void viewportStaysOutOfSkipsAndInsideTheOverview_data();
    void viewportStaysOutOfSkipsAndInsideTheOverview();
    void refillFollowsAWholeViewAndKeepsANarrowedOne_data();
    void refillFollowsAWholeViewAndKeepsANarrowedOne();
    void unitWidthsAddUpToTheViewport_data();
    void unitWidthsAddUpToTheViewport();
    void monthsInsideASkipLeaveTheirYearWhole();
    void tooManySkipsGiveTheLinearLayout_data();
    void tooManySkipsGiveTheLinearLayout();
    void hourScaleIsCappedByTheOverviewWidth_data();
    void hourScaleIsCappedByTheOverviewWidth();
    void coordinatesRoundTrip_data();
    void coordinatesRoundTrip();
    void neighboursStayInTheirRow();
    void weekTextsFollowIsoWeeks();
    void viewsReadTheElements();
};

void tst_TimelineBackend::initTestCase()
{
    // The local dates of the tables are Berlin's, whatever the shell says.
    qputenv("TZ", "Europe/Berlin");
    // Makes the C library read TZ again, since it may already have settled on the zone of the
    // shell.
    tzset();
    // Noon on 15 January is one hour ahead of UTC in Berlin. If the zone did not take effect, the
    // failure here stops the run before the tables give misleading differences.
    QCOMPARE(QDateTime(QDate(2027, 1, 15), QTime(12, 0), Qt::LocalTime).offsetFromUtc(), 3600);
}

void tst_TimelineBackend::cleanup()
{
    // A failed check returns from the test function at once, so a reset at the end of the test
    // itself would be missed. Here the clock set by one data row cannot reach the next one.
    LocalClock::reset();
}

void tst_TimelineBackend::skipsWhereEveryRowLeavesAGap_data()
{
    QTest::addColumn<RowSpans>("rows");
    QTest::addColumn<Spans>("skips");
    // minSkip 800 s, so the margin is 100 s; the range is [0, 5000].
    QTest::newRow("gap of exactly minSkip") << RowSpans{ { { 0, 1000 }, { 1800, 5000 } } } << Spans{};
    // The gap lasts 1801 - 1000 = 801 seconds, more than minSkip, where the 800 of the row above
    // is not. The margin comes off both sides: 1000 + 100 = 1100 and 1801 - 100 = 1701.
    QTest::newRow("gap one second longer")
        << RowSpans{ { { 0, 1000 }, { 1801, 5000 } } } << Spans{ { 1100, 1701 } };
    // The ends of the range get the margin like the edge of a bar: the gap from 0 to 2000 becomes
    // 100 to 1900.
    QTest::newRow("gaps at both ends of the range")
        << RowSpans{ { { 2000, 3000 } } } << Spans{ { 100, 1900 }, { 3100, 4900 } };
    // The margin comes off each row's gap before the rows are intersected. The first row leaves
    // 1100 to 2900, the second 2900 to 3900, and what they share is the single second 2900, which
    // is kept as a skip of length zero. Intersecting the raw gaps first would leave 2800 to 3000,
    // too short for a skip.
    QTest::newRow("gaps of two rows only touch")
        << RowSpans{ { { 0, 1000 }, { 3000, 5000 } }, { { 0, 2800 }, { 4000, 5000 } } } << Spans{ { 2900, 2900 } };
    QTest::newRow("row without events restricts nothing")
        << RowSpans{ { { 0, 1000 }, { 1801, 5000 } }, {} } << Spans{ { 1100, 1701 } };
    // With no event to keep a distance from, the skip covers the whole range and has no margin.
    QTest::newRow("no rows' events at all") << RowSpans{ {} } << Spans{ { 0, 5000 } };
    // The point leaves its row free from 100 to 1300 and from 1500 to 4900. Cut with 1100 to 1701
    // from the first row, that gives skips of 200 and 201 seconds: minSkip applies to the gaps of
    // a single row, not to the skips that result.
    QTest::newRow("a point splits the gap of bars")
        << RowSpans{ { { 0, 1000 }, { 1801, 5000 } }, { { 1400, -1 } } } << Spans{ { 1100, 1300 }, { 1500, 1701 } };
    // The begin is missing (0) here, so the event counts as a point at 2500 and keeps 100 seconds
    // free on either side.
    QTest::newRow("due dates count at their end")
        << RowSpans{ { { -1, 2500 } } } << Spans{ { 100, 2400 }, { 2600, 4900 } };
    // The gap from 1000 to 3000 is found only if the events are looked at in time order, although
    // the later bar was added first.
    QTest::newRow("events added out of order")
        << RowSpans{ { { 3000, 5000 }, { 0, 1000 } } } << Spans{ { 1100, 2900 } };
    // A short bar inside a long one must not reopen the gap over the long bar's rest.
    QTest::newRow("bar inside a longer bar") << RowSpans{ { { 0, 3000 }, { 500, 600 }, { 3500, 5000 } } } << Spans{};
}

void tst_TimelineBackend::skipsWhereEveryRowLeavesAGap()
{
    QFETCH(RowSpans, rows);
    QFETCH(Spans, skips);
    TimelineBackend timeline;
    // The spy is in place before the fill, so it sees every change of the skip model. One signal
    // is expected per fill, also in the rows that end without a skip.
    QSignalSpy skipCount(timeline.timelineSkips(), &GenericModelBase::countChanged);
    fill(timeline, rows, { 0, 5000 }, 800);
    QCOMPARE(skipsOf(timeline), skips);
    QCOMPARE(skipCount.count(), 1);

    // The bars come out sorted by their begin.
    for (int r = 0; r < timeline.timelineRows()->rowCount(); ++r) {
        const auto* row = qobject_cast<TimelineRow*>(timeline.timelineRows()->get(r));
        const QVector<TimelineEvent*>& bars = row->bars()->items();
        // The comparison is strict, so bars with the same begin pass in either order. The row with
        // events added out of order is the one that gives this check something to find.
        QVERIFY(std::is_sorted(bars.begin(), bars.end(), [](const TimelineEvent* l, const TimelineEvent* r) {
            return l->beginTimestamp() < r->beginTimestamp();
        }));
    }
}

void tst_TimelineBackend::rowsWithMoreTimeComeFirst()
{
    TimelineBackend timeline;
    timeline.beginAdd();
    // The index of a sum becomes the description of its row, so the order expected below reads as
    // positions in the fill: 900 is row 3, the two sums of 300 are rows 1 and 4, and the negative
    // sum is row 2.
    const QVector<qint64> sums = { 0, 300, -5, 900, 300, 100 };
    for (int i = 0; i < sums.size(); ++i) {
        TimelineRow* row = timeline.addRow();
        row->setDescription(QString::number(i));
        row->setSecondsSum(sums.at(i));
    }
    timeline.autoInsertTimelineSkips(at(0), at(5000), 800);
    // Created after the rows were added, so it counts just what endAdd reports: the sorted rows
    // appear in one step and not one by one.
    QSignalSpy rowCount(timeline.timelineRows(), &GenericModelBase::countChanged);
    timeline.endAdd();
    QCOMPARE(rowCount.count(), 1);
    QStringList order;
    for (int r = 0; r < timeline.timelineRows()->rowCount(); ++r)
        order << qobject_cast<TimelineRow*>(timeline.timelineRows()->get(r))->description();
    // Equal sums keep their fill order; rows without time go last.
    QCOMPARE(order, QStringList({ "3", "1", "4", "5", "0", "2" }));

    // The next fill drops the rows of this one.
    QPointer<QObject> first = timeline.timelineRows()->get(0);
    // A QPointer turns null when its object is destroyed, which shows that the old row is really
    // deleted and not merely taken out of the model.
    fill(timeline, RowSpans{ {} }, { 0, 5000 }, 800);
    QCOMPARE(timeline.timelineRows()->rowCount(), 1);
    // Waits with the event loop running, so the check also holds if the row is deleted later and
    // not within the fill.
    QTRY_VERIFY(!first);
}

void tst_TimelineBackend::viewportStaysOutOfSkipsAndInsideTheOverview_data()
{
    // The offsets are seconds from Base. An edge that falls into the skip is moved 5 seconds past
    // its border: a begin goes to 4000 + 5 = 4005, an end to 3000 - 5 = 2995. The last column is
    // true just where the expected begin lies before the earlier 500.
    QTest::addColumn<Span>("requested");
    QTest::addColumn<Span>("expected");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<bool>("movedLeft");
    // Overview [0, 10000], one skip [3000, 4000], viewport [500, 9000] before each row.
    QTest::newRow("begin inside the skip") << Span(3500, 8000) << Span(4005, 8000) << true << false;
    // The end of a skip still counts as inside it, so a begin exactly there is moved on as well.
    QTest::newRow("begin on the skip's end") << Span(4000, 8000) << Span(4005, 8000) << true << false;
    QTest::newRow("end inside the skip") << Span(200, 3500) << Span(200, 2995) << true << true;
    // Both edges fall into the same skip, and moving each outwards would reverse the span. What
    // remains is the 5 seconds just before the skip, from 2995 to 3000.
    QTest::newRow("span inside the skip") << Span(3200, 3800) << Span(2995, 3000) << true << false;
    QTest::newRow("clamped to the overview") << Span(-400, 12000) << Span(0, 10000) << true << true;
    QTest::newRow("reversed span ignored") << Span(6000, 5000) << Span(500, 9000) << false << false;
    QTest::newRow("unchanged span ignored") << Span(500, 9000) << Span(500, 9000) << false << false;
    // Both edges move by 4 seconds, below the threshold. In the next row a single edge that moves
    // by 5 is enough.
    QTest::newRow("change under 5 s ignored") << Span(504, 8996) << Span(500, 9000) << false << false;
    QTest::newRow("change of 5 s applied") << Span(495, 9000) << Span(495, 9000) << true << true;
}

void tst_TimelineBackend::viewportStaysOutOfSkipsAndInsideTheOverview()
{
    QFETCH(Span, requested);
    QFETCH(Span, expected);
    QFETCH(bool, applied);
    QFETCH(bool, movedLeft);
    TimelineBackend timeline;
    prepare(timeline, { at(0), at(10000) }, { { at(3000), at(4000) } });
    // The starting point of every row. It differs from the overview on both sides, so the rows can
    // move either edge in either direction.
    timeline.setTimespan(at(500), at(9000));
    QCOMPARE(Span(timeline.beginTimestamp(), timeline.endTimestamp()), Span(at(500), at(9000)));

    // Created after the starting viewport was set, so that its signal is not counted.
    QSignalSpy set(&timeline, &TimelineBackend::timespanSet);
    // Adds to Base directly because at() would turn -400 into 0, far away from the time the
    // clamping row is meant to ask for.
    timeline.setTimespan(Base + requested.first, Base + requested.second);
    QCOMPARE(Span(timeline.beginTimestamp() - Base, timeline.endTimestamp() - Base), expected);
    // The length is the plain difference of the edges with the skip included: the clamped row
    // gives 10000, although 1000 of these seconds lie in the skip.
    QCOMPARE(timeline.seconds(), expected.second - expected.first);
    QCOMPARE(set.count(), applied ? 1 : 0);
    QCOMPARE(timeline.timeMovedLeft(), movedLeft);
}

// A view showing all there was shows all there is after a refill that widened the range (a new
// effort of today must not fall outside it); a view the user narrowed stays where it was, and an
// edge they left at the end of the range follows it. Hours from Base; the fill adds a day on
// each side.
void tst_TimelineBackend::refillFollowsAWholeViewAndKeepsANarrowedOne_data()
{
    QTest::addColumn<Span>("first");
    QTest::addColumn<Span>("narrowed"); // (0, 0): left whole
    QTest::addColumn<Span>("second");
    QTest::addColumn<Span>("expected");

    // The first fill spans hours 0 to 2 and shows -24 to 26 with the day added on each side. An
    // effort up to hour 27 moves the end of the range to 27 + 24 = 51, and the whole view follows.
    QTest::newRow("whole, a later effort") << Span(0, 2) << Span(0, 0) << Span(0, 27) << Span(-24, 51);
    QTest::newRow("whole, an earlier effort") << Span(0, 2) << Span(0, 0) << Span(-30, 2) << Span(-54, 26);
    QTest::newRow("narrowed stays") << Span(0, 2) << Span(-2, 4) << Span(-30, 27) << Span(-2, 4);
    // The begin of -24 is still the begin of the old range and moves to -30 - 24 = -54, while the
    // end at 4 was chosen by the user and stays.
    QTest::newRow("end moved in, begin follows") << Span(0, 2) << Span(-24, 4) << Span(-30, 2) << Span(-54, 4);
}

void tst_TimelineBackend::refillFollowsAWholeViewAndKeepsANarrowedOne()
{
    QFETCH(Span, first);
    QFETCH(Span, narrowed);
    QFETCH(Span, second);
    QFETCH(Span, expected);

    const auto hours = [](qint64 h) { return Base + h * 3600; };
    // Lies 100 days after Base, well away from the efforts. The expected spans end a day after the
    // last effort, so this time does not widen them.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(hours(24 * 100));
    TimelineBackend timeline;
    // Runs one complete fill with a single effort. The range is widened by the same span as the
    // event, and TimelineFill::finish works from that range, so the test sets neither the overview
    // nor a viewport of its own here.
    const auto refill = [&](Span span) {
        TimelineFill::Range range;
        timeline.beginAdd();
        timeline.addRow()->addEvent(hours(span.first), hours(span.second), QString(),
                                    TimelineSemantics::RelatedType::TimeEffort, 0, QString(), {});
        range.widen(hours(span.first), hours(span.second));
        TimelineFill::finish(&timeline, range, now, false);
    };
    refill(first);
    QCOMPARE(Span(timeline.beginTimestamp(), timeline.endTimestamp()), Span(hours(first.first - 24), hours(first.second + 24)));
    // The pair (0, 0) is a marker and no span: the view is then left showing everything, which is
    // the state the next refill has to recognise.
    if (narrowed != Span(0, 0))
        timeline.setTimespan(hours(narrowed.first), hours(narrowed.second));
    refill(second);
    QCOMPARE(Span((timeline.beginTimestamp() - Base) / 3600, (timeline.endTimestamp() - Base) / 3600), expected);
}

void tst_TimelineBackend::unitWidthsAddUpToTheViewport_data()
{
    QTest::addColumn<Span>("viewport");
    QTest::addColumn<Spans>("skips");
    const Span overview(local(2026, 12, 1), local(2027, 8, 1));
    QTest::newRow("no skips") << Span(local(2027, 1, 4), local(2027, 1, 14)) << Spans{};
    // The first skip cuts through days, the second covers exactly one, so units that are partly
    // and wholly hidden both occur.
    QTest::newRow("two skips in view") << Span(local(2027, 1, 4), local(2027, 1, 14))
                                       << Spans{ { local(2027, 1, 6, 10), local(2027, 1, 8, 14) },
                                                 { local(2027, 1, 11), local(2027, 1, 12) } };
    QTest::newRow("skip across a month's end") << Span(local(2027, 1, 25), local(2027, 2, 10))
                                               << Spans{ { local(2027, 1, 29, 9), local(2027, 2, 3, 18) } };
    // The skips of December and March lie outside the viewport of 4 to 24 January and must not
    // take any of its 900 pixels.
    QTest::newRow("skips on unit boundaries and outside the view")
        << Span(local(2027, 1, 4), local(2027, 1, 24))
        << Spans{ { local(2026, 12, 10), local(2026, 12, 20) }, { local(2027, 1, 8), local(2027, 1, 10) },
                  { local(2027, 1, 18), local(2027, 1, 18, 12) }, { local(2027, 3, 1), local(2027, 4, 1) } };
    QTest::newRow("long viewport across a daylight-saving change")
        << Span(local(2027, 2, 20), local(2027, 4, 20)) << Spans{ { local(2027, 3, 2), local(2027, 3, 20) } };
}

void tst_TimelineBackend::unitWidthsAddUpToTheViewport()
{
    QFETCH(Span, viewport);
    QFETCH(Spans, skips);
    TimelineBackend timeline;
    // The first two bars overlap by half an hour, which puts one of them into a second lane. The
    // third ends an hour before the viewport does. None of them touches a skip, so all must be
    // visible.
    prepare(timeline, { local(2026, 12, 1), local(2027, 8, 1) }, skips,
            { { viewport.first + 3600, viewport.first + 7200 }, { viewport.first + 5400, viewport.first + 9000 },
              { viewport.second - 7200, viewport.second - 3600 } });
    const qint64 now = viewport.first + 5 * 3600;
    // The clock is set before the layout is computed, because the now marker gets its position
    // there. Five hours after the begin lies outside the skips of every row, so the marker is
    // shown.
    LocalClock::setNow(QDateTime::fromSecsSinceEpoch(now));
    timeline.setTimespan(viewport.first, viewport.second);
    // No edge lies in a skip or outside the overview, so the viewport must be taken over
    // unchanged. The expected widths below rest on that.
    QCOMPARE(Span(timeline.beginTimestamp(), timeline.endTimestamp()), viewport);
    timeline.refreshTimeDensity(ContentWidth, OverviewWidth);

    // Every scale fills the viewport without gaps or overlaps, skips' 50 pixels included. A day
    // scale capped by the overview width (48 pixels a day) covers only its first days.
    QVector<GenericModelBase*> scales = { timeline.monthsModel(), timeline.weeksModel(), timeline.yearsModel(),
                                          timeline.quartersModel() };
    // An uncapped day scale has more rows than the viewport has whole days. The viewport from 20
    // February to 20 April covers 59 dates but is an hour short because of summer time, so the
    // division gives 58.
    const bool daysCapped = timeline.daysModel()->rowCount() <= (viewport.second - viewport.first) / 86400;
    QCOMPARE(daysCapped, QTest::currentDataTag() == QByteArray("long viewport across a daylight-saving change"));
    if (!daysCapped)
        scales << timeline.daysModel();
    for (GenericModelBase* model : scales) {
        double x = 0;
        for (const TimeDensityObject* unit : units(model)->items()) {
            // Units that lie wholly in a skip are hidden or have no width. They take no space, so
            // they must not count when the neighbours are checked for gaps.
            if (unit->hidden() || unit->contentWidth() == 0)
                continue;
            // x is the right edge of the units so far. Each visible unit has to begin there, and
            // after the last one the sum must be the full 900 pixels.
            QVERIFY2(qAbs(unit->contentX() - x) < 1e-6, qPrintable(QString::number(unit->contentX() - x)));
            x += unit->contentWidth();
        }
        QVERIFY2(qAbs(x - ContentWidth) < 1e-6, qPrintable(QString::number(x)));
    }
    // The end of the viewport lies at its right edge. Every bar, also one that overlaps another
    // (a second lane), stands where its time lies.
    QVERIFY(qAbs(timeline.viewportXCoordinateFromTimestamp(viewport.second, ContentWidth) - ContentWidth) < 1e-6);
    const auto* row = qobject_cast<TimelineRow*>(timeline.timelineRows()->get(0));
    for (const TimelineEvent* bar : row->bars()->items()) {
        QVERIFY(!bar->hidden());
        QVERIFY(qAbs(bar->contentX() - timeline.viewportXCoordinateFromTimestamp(bar->beginTimestamp(), ContentWidth))
                < 1e-6);
        QVERIFY(qAbs(bar->contentX() + bar->contentWidth()
                     - timeline.viewportXCoordinateFromTimestamp(bar->endTimestamp(), ContentWidth))
                < 1e-6);
    }
    // The now marker stands where its time lies, in both strips.
    QVERIFY(!timeline.now()->hidden());
    QVERIFY(qAbs(timeline.now()->contentX() - timeline.viewportXCoordinateFromTimestamp(now, ContentWidth)) < 1e-6);
    // Rules out that both sides of the comparison above agree merely because they are 0.
    QVERIFY(timeline.now()->contentX() > 0);
    QVERIFY(qAbs(timeline.now()->overviewX() - timeline.overviewXCoordinateFromTimestamp(now, OverviewWidth)) < 1e-6);
    QVERIFY(timeline.now()->overviewX() > 0);
    // Each skip in view sits where its begin lies.
    for (const TimelineSkip* skip : static_cast<GenericModel<TimelineSkip>*>(timeline.timelineSkips())->items()) {
        if (skip->hidden())
            continue;
        QVERIFY(qAbs(skip->contentX() - timeline.viewportXCoordinateFromTimestamp(skip->beginTimestamp(), ContentWidth))
                < 1e-6);
    }
}

void tst_TimelineBackend::monthsInsideASkipLeaveTheirYearWhole()
{
    TimelineBackend timeline;
    // The skip covers all of March and April but just parts of February and May, so two months
    // vanish and two stay.
    prepare(timeline, { local(2026, 12, 1), local(2027, 8, 1) }, { { local(2027, 2, 25), local(2027, 5, 5) } });
    timeline.setTimespan(local(2027, 1, 1), local(2027, 7, 1));
    timeline.refreshTimeDensity(ContentWidth, OverviewWidth);

    QStringList shown;
    double monthsWidth = 0;
    for (const TimeDensityObject* month : units(timeline.monthsModel())->items()) {
        if (month->hidden() || month->contentWidth() == 0)
            continue;
        // The trimmed begin still lies within the month, so the number tells which months are
        // shown.
        shown << QString::number(timeline.monthNumber(month->trimmedBeginTimestamp()));
        monthsWidth += month->contentWidth();
    }
    QCOMPARE(shown, QStringList({ "1", "2", "5", "6" }));
    QCOMPARE(timeline.yearsModel()->rowCount(), 1);
    const TimeDensityObject* year = units(timeline.yearsModel())->item(0);
    // The year spans the hidden months too, yet it may be no wider than the months drawn below it,
    // or the two scales would drift apart.
    QCOMPARE(year->contentWidth(), monthsWidth);
    QCOMPARE(year->trimmedBeginTimestamp(), local(2027, 1, 1));
    QCOMPARE(year->trimmedEndTimestamp(), local(2027, 7, 1));
    // The first quarter and the second, which starts in May.
    QCOMPARE(timeline.quartersModel()->rowCount(), 2);
    // April is hidden, so the second quarter begins with May. It is the first of May and not the
    // 5th, where the skip ends: hidden months are left out, but a month that is partly visible
    // keeps its own begin.
    QCOMPARE(units(timeline.quartersModel())->item(1)->trimmedBeginTimestamp(), local(2027, 5, 1));
}

void tst_TimelineBackend::tooManySkipsGiveTheLinearLayout_data()
{
    QTest::addColumn<int>("skipCount");
    QTest::addColumn<bool>("linear");
    // At 50 pixels each, 20 skips need 1000 pixels and 19 need 950, both more than the 900 there
    // are. Ten need 500 and leave 400 for the time between them.
    QTest::newRow("20 skips do not fit 900 pixels") << 20 << true;
    QTest::newRow("19 skips do not fit either") << 19 << true;
    QTest::newRow("10 skips fit") << 10 << false;
}

void tst_TimelineBackend::tooManySkipsGiveTheLinearLayout()
{
    QFETCH(int, skipCount);
    QFETCH(bool, linear);
    const Span viewport(local(2027, 3, 1), local(2027, 5, 1));
    // Noon on 1 March comes before the first skip, so the bar's width shows the scale of the time
    // outside skips.
    const qint64 barBegin = local(2027, 3, 1, 12);
    TimelineBackend timeline;
    prepare(timeline, { local(2027, 2, 1), local(2027, 6, 1) }, dailySkips(skipCount), { { barBegin, barBegin + 3600 } });
    // Zoomed in first, where the few skips in view fit: the overview strip is laid out around them.
    timeline.setTimespan(viewport.first, local(2027, 3, 8));
    timeline.refreshTimeDensity(ContentWidth, OverviewWidth);
    // Now all skips come into view at once. The second refresh has to switch the viewport's
    // layout, while the positions in the overview must still match what is drawn there.
    timeline.setTimespan(viewport.first, viewport.second);
    timeline.refreshTimeDensity(ContentWidth, OverviewWidth);

    // Pixels per second if skips get no special treatment. Over the 61 dates, an hour short
    // because of summer time, a day is about 14.8 pixels wide.
    const double scale = ContentWidth / (viewport.second - viewport.first);
    // Midnight on 25 April lies outside the skips, since the one of that day starts at 6:00. With
    // 10 skips, all of them lie to the left, which moves the probe from about 811 pixels in the
    // linear layout to about 853.
    const qint64 probe = local(2027, 4, 25);
    const double linearX = (probe - viewport.first) * scale;
    const double x = timeline.viewportXCoordinateFromTimestamp(probe, ContentWidth);
    // Compares two truth values, so the row with 10 skips also has to prove that its layout is not
    // linear.
    QCOMPARE(qAbs(x - linearX) < 1e-6, linear);
    const auto* row = qobject_cast<TimelineRow*>(timeline.timelineRows()->get(0));
    QCOMPARE(qAbs(row->bars()->item(0)->contentWidth() - 3600 * scale) < 1e-9, linear);
    // A skip in view stands where its time lies, at its true length or at 50 pixels.
    const TimelineSkip* skip = static_cast<GenericModel<TimelineSkip>*>(timeline.timelineSkips())->item(3);
    QVERIFY(!skip->hidden());
    QVERIFY(qAbs(skip->contentX() - timeline.viewportXCoordinateFromTimestamp(skip->beginTimestamp(), ContentWidth))
            < 1e-6);
    // In the linear layout the one-day skip is about 14.8 pixels wide, otherwise 50.
    QCOMPARE(qAbs(skip->contentWidth() - 86400 * scale) < 1e-6, linear);
    // The overview strip is drawn the way its positions are read back.
    QVERIFY(qAbs(row->bars()->item(0)->overviewX() - timeline.overviewXCoordinateFromTimestamp(barBegin, OverviewWidth))
            < 1e-6);
    // The now marker and a click follow the layout the view draws.
    QVERIFY(qAbs(timeline.timestampFromViewportCoordinate(x, ContentWidth) - probe) <= 1);
}

void tst_TimelineBackend::hourScaleIsCappedByTheOverviewWidth_data()
{
    QTest::addColumn<int>("days");
    QTest::addColumn<int>("hours");
    QTest::addColumn<bool>("laidOut");
    // Three days give 3 * 24 + 1 = 73 hours, about 13.7 pixels each in the overview width. The
    // scale stops at 42 rows, and these get no width.
    QTest::newRow("three days: 1000 / 73 pixels are too few") << 3 << 42 << false;
    QTest::newRow("one day: 1000 / 25 pixels suffice") << 1 << 25 << true;
}

void tst_TimelineBackend::hourScaleIsCappedByTheOverviewWidth()
{
    QFETCH(int, days);
    QFETCH(int, hours);
    QFETCH(bool, laidOut);
    const qint64 begin = local(2027, 1, 11);
    TimelineBackend timeline;
    prepare(timeline, { local(2027, 1, 1), local(2027, 2, 1) }, {});
    // January has no clock change, so multiples of 86400 seconds end at local midnight.
    timeline.setTimespan(begin, begin + days * 86400);
    timeline.refreshTimeDensity(900, 1000);
    QCOMPARE(timeline.hoursModel()->rowCount(), hours);
    // The day scale has one row more than the viewport has days in both cases, also where the hour
    // scale is capped.
    QCOMPARE(timeline.daysModel()->rowCount(), days + 1);
    const TimeDensityObject* firstHour = units(timeline.hoursModel())->item(0);
    QCOMPARE(firstHour->contentWidth() > 0, laidOut);
    if (laidOut) {
        // For one day that is 3600 * 900 / 86400 = 37.5 pixels.
        QCOMPARE(firstHour->contentWidth(), 3600 * 900.0 / (days * 86400));
        QCOMPARE(firstHour->trimmedBeginTimestamp(), begin);
    }
}

void tst_TimelineBackend::coordinatesRoundTrip_data()
{
    QTest::addColumn<Spans>("skips");
    QTest::newRow("without skips") << Spans{};
    QTest::newRow("with skips") << Spans{ { local(2027, 1, 6, 10), local(2027, 1, 8, 14) },
                                          { local(2027, 1, 11), local(2027, 1, 12) },
                                          { local(2027, 1, 20), local(2027, 1, 28) } };
}

void tst_TimelineBackend::coordinatesRoundTrip()
{
    QFETCH(Spans, skips);
    const Span overview(local(2027, 1, 1), local(2027, 2, 1));
    TimelineBackend timeline;
    prepare(timeline, overview, skips);
    timeline.setTimespan(local(2027, 1, 4), local(2027, 1, 15));
    timeline.refreshTimeDensity(ContentWidth, OverviewWidth);

    // The step of 3 hours and 17 seconds shifts the probes against the clock, so they fall on
    // uneven times and not again and again on the borders of hours and days.
    for (qint64 t = overview.first; t < overview.second; t += 3 * 3600 + 17) {
        if (timeline.isTimestampWithinSkip(t))
            continue;
        const double overviewX = timeline.overviewXCoordinateFromTimestamp(t, OverviewWidth);
        // Timestamps are whole seconds while positions are fractions of pixels, so the way back
        // may round to the next second.
        QVERIFY2(qAbs(timeline.timestampFromOverviewCoordinate(overviewX, OverviewWidth) - t) <= 1,
                 qPrintable(timeline.timestampToDebug(t)));
        // The overview shows the whole month, the viewport just 4 to 15 January, so its round trip
        // is checked for the probes inside it.
        if (t < timeline.beginTimestamp() || t >= timeline.endTimestamp())
            continue;
        const double x = timeline.viewportXCoordinateFromTimestamp(t, ContentWidth);
        QVERIFY2(qAbs(timeline.timestampFromViewportCoordinate(x, ContentWidth) - t) <= 1,
                 qPrintable(timeline.timestampToDebug(t)));
    }

    // The overview positions select the viewport they stand for.
    const qint64 left = local(2027, 1, 2, 8);
    // Both times come before the first skip on 6 January at 10:00, so the viewport does not have
    // to move an edge out of a skip and can be compared with them directly.
    const qint64 right = local(2027, 1, 5, 20);
    timeline.setTimespanFromOverviewCoordinates(timeline.overviewXCoordinateFromTimestamp(left, OverviewWidth),
                                                timeline.overviewXCoordinateFromTimestamp(right, OverviewWidth),
                                                OverviewWidth);
    QVERIFY(qAbs(timeline.beginTimestamp() - left) <= 1);
    QVERIFY(qAbs(timeline.endTimestamp() - right) <= 1);
}

void tst_TimelineBackend::neighboursStayInTheirRow()
{
    TimelineBackend timeline;
    timeline.beginAdd();
    TimelineRow* anna = timeline.addRow();
    anna->user()->setUserGuid(QStringLiteral("{anna}"));
    TimelineRow* ben = timeline.addRow();
    ben->user()->setUserGuid(QStringLiteral("{ben}"));
    const auto bar = [](TimelineRow* row, qint64 begin, qint64 end) {
        return row->addEvent(at(begin), at(end), QString(), TimelineSemantics::RelatedType::TimeEffort, 0, QString(), {});
    };
    TimelineEvent* benEarly = bar(ben, 100, 200);
    TimelineEvent* a1 = bar(anna, 1000, 2000);
    TimelineEvent* a2 = bar(anna, 3000, 4000);
    TimelineEvent* a3 = bar(anna, 5000, 6000);
    TimelineEvent* a4 = bar(anna, 9000, 9500);
    // minSkip is longer than the whole range, so no skip arises that could influence the search
    // for neighbours.
    timeline.autoInsertTimelineSkips(at(0), at(10000), 100000);
    timeline.endAdd();
    timeline.setOverviewTimespan(at(0), at(10000));
    // Ends before the last bar at 9000, which lets the checks below tell a missing neighbour from
    // one that is out of view.
    timeline.setTimespan(at(50), at(7000));

    // Ben's bar ends before this one begins, but it belongs to another row and must not be
    // returned.
    QCOMPARE(timeline.leftEvent(a1), nullptr);
    QCOMPARE(timeline.leftEvent(a2), a1);
    QCOMPARE(timeline.rightEvent(a2), a3);
    // The next bar lies beyond the viewport.
    QCOMPARE(timeline.rightEvent(a3), nullptr);
    QCOMPARE(timeline.rightEvent(benEarly), nullptr);
    QCOMPARE(timeline.leftEvent(at(4500), QStringLiteral("{anna}")), a2);
    // A bar that ends exactly at the given time counts as its left neighbour.
    QCOMPARE(timeline.leftEvent(at(4000), QStringLiteral("{anna}")), a2);
    QCOMPARE(timeline.rightEvent(at(4000), QStringLiteral("{anna}")), a3);
    // The next bar begins at 9000, after the viewport's end at 7000, so it is not offered here
    // either.
    QCOMPARE(timeline.rightEvent(at(6500), QStringLiteral("{anna}")), nullptr);
    QCOMPARE(timeline.leftEvent(at(900), QStringLiteral("{anna}")), nullptr);
    // No row belongs to this user, and the answer is a null pointer, the same as for a row without
    // a matching bar.
    QCOMPARE(timeline.leftEvent(at(900), QStringLiteral("{carla}")), nullptr);
    QCOMPARE(a4->row(), anna);
    // An event that was not created by a row has none. The search has to cope with that and find
    // nothing.
    TimelineEvent orphan;
    QCOMPARE(orphan.row(), nullptr);
    QCOMPARE(timeline.leftEvent(&orphan), nullptr);
}

void tst_TimelineBackend::weekTextsFollowIsoWeeks()
{
    // Generated once with Python's date.isocalendar(): the week of 1 January, of 28 December (the
    // number of weeks) and of 31 December.
    struct YearWeeks
    {
        int year, january1, december28, december31;
    };
    // The first and last days may belong to a neighbouring year: 1 January 2027 is a Friday and
    // still in week 53 of 2026, and 31 December 2024 is already in week 1 of 2025.
    const YearWeeks table[] = {
        { 1990, 1, 52, 1 },   { 1991, 1, 52, 1 },   { 1992, 1, 53, 53 },  { 1993, 53, 52, 52 }, { 1994, 52, 52, 52 },
        { 1995, 52, 52, 52 }, { 1996, 1, 52, 1 },   { 1997, 1, 52, 1 },   { 1998, 1, 53, 53 },  { 1999, 53, 52, 52 },
        { 2000, 52, 52, 52 }, { 2001, 1, 52, 1 },   { 2002, 1, 52, 1 },   { 2003, 1, 52, 1 },   { 2004, 1, 53, 53 },
        { 2005, 53, 52, 52 }, { 2006, 52, 52, 52 }, { 2007, 1, 52, 1 },   { 2008, 1, 52, 1 },   { 2009, 1, 53, 53 },
        { 2010, 53, 52, 52 }, { 2011, 52, 52, 52 }, { 2012, 52, 52, 1 },  { 2013, 1, 52, 1 },   { 2014, 1, 52, 1 },
        { 2015, 1, 53, 53 },  { 2016, 53, 52, 52 }, { 2017, 52, 52, 52 }, { 2018, 1, 52, 1 },   { 2019, 1, 52, 1 },
        { 2020, 1, 53, 53 },  { 2021, 53, 52, 52 }, { 2022, 52, 52, 52 }, { 2023, 52, 52, 52 }, { 2024, 1, 52, 1 },
        { 2025, 1, 52, 1 },   { 2026, 1, 53, 53 },  { 2027, 53, 52, 52 }, { 2028, 52, 52, 52 }, { 2029, 1, 52, 1 },
        { 2030, 1, 52, 1 },   { 2031, 1, 52, 1 },   { 2032, 1, 53, 53 },  { 2033, 53, 52, 52 }, { 2034, 52, 52, 52 },
        { 2035, 1, 52, 1 },   { 2036, 1, 52, 1 },   { 2037, 1, 53, 53 },  { 2038, 53, 52, 52 }, { 2039, 52, 52, 52 },
        { 2040, 52, 52, 1 },
    };
    TimelineBackend timeline;
    const auto week = [](int number) { return QStringLiteral("KW %1").arg(number); };
    for (const YearWeeks& row : table) {
        // Just after local midnight, when the UTC date is still the day before.
        QCOMPARE(timeline.timestampToWeek(local(row.year, 1, 1, 0, 30)), week(row.january1));
        // By the ISO rule 4 January lies in week 1 of every year, so the table needs no column for
        // it.
        QCOMPARE(timeline.timestampToWeek(local(row.year, 1, 4, 0, 30)), week(1));
        QCOMPARE(timeline.timestampToWeek(local(row.year, 12, 28, 23, 30)), week(row.december28));
        QCOMPARE(timeline.timestampToWeek(local(row.year, 12, 31, 0, 30)), week(row.december31));
    }
}

void tst_TimelineBackend::viewsReadTheElements()
{
    TimelineBackend timeline;
    timeline.beginAdd();
    TimelineRow* row = timeline.addRow();
    row->addEvent(at(1000), at(2000), QStringLiteral("{effort}"), TimelineSemantics::RelatedType::TimeEffort, 1,
                  QStringLiteral("Notiz"), { QStringLiteral("kunde") });
    // A due date has an end but no begin. It is read below from filteredSpecificTimeEvents, while
    // the effort is found in filteredTimelineEvents.
    row->addEvent(0, at(3000), QStringLiteral("{task}"), TimelineSemantics::RelatedType::DueDate, 0, QString(), {});
    timeline.autoInsertTimelineSkips(at(0), at(5000), 100000);
    timeline.endAdd();
    timeline.setOverviewTimespan(at(0), at(5000));
    timeline.setTimespan(at(0), at(5000));
    timeline.refreshTimeDensity(ContentWidth, OverviewWidth);

    // What a delegate reads, through the properties' declared types as the program registers them.
    registerObjectTypes();
    // The engine is declared after the timeline and so destroyed before it. The context property
    // therefore does not outlive the object it points to.
    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("timeline"), &timeline);
    // An expression that fails leaves a warning and an invalid value, which converts to 0, false
    // or an empty string. The fixed values expected below are none of these, so a renamed property
    // makes its check fail.
    const auto read = [&engine](const char* expression) {
        QQmlExpression qml(engine.rootContext(), nullptr, QString::fromLatin1(expression));
        const QVariant value = qml.evaluate();
        if (qml.hasError())
            qWarning() << qml.error().toString();
        return value;
    };
    QCOMPARE(read("timeline.timelineRows.get(0).filteredTimelineEvents.get(0).relatedGuid").toString(),
             QStringLiteral("{effort}"));
    QCOMPARE(read("timeline.timelineRows.get(0).filteredTimelineEvents.get(0).relatedType").toInt(), 1);
    QCOMPARE(read("timeline.timelineRows.get(0).filteredTimelineEvents.get(0).object.row().maxEventDensity")
                 .toInt(),
             1);
    // The effort takes 1000 of the 5000 seconds shown, and with no skips in the way that is a
    // fifth of the 900 pixels, 180.
    QCOMPARE(read("timeline.timelineRows.get(0).filteredTimelineEvents.get(0).contentWidth").toDouble(),
             ContentWidth / 5);
    QCOMPARE(read("timeline.timelineRows.get(0).filteredSpecificTimeEvents.get(0).endTimestamp").toLongLong(),
             at(3000));
    QCOMPARE(read("timeline.now.hidden").toBool(), true);
    QCOMPARE(read("timeline.daysModel.count").toInt(), timeline.daysModel()->rowCount());
}

QTEST_MAIN(tst_TimelineBackend)
#include "tst_timelinebackend.moc"
