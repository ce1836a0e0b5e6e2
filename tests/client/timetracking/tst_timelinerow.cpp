// One timeline row and the filters of the view: events go to the bars or the points by their
// timestamps, the viewport filters pass what overlaps the open span (a touching bar and a point
// on a bound stay out), the row filter's bounds include both ends, and the setters signal only
// a change.

#include "framework/genericmodel.h"
#include "timetracking/timelineevent.h"
#include "timetracking/timelineeventfilter.h"
#include "timetracking/timelinerow.h"
#include "timetracking/timelinerowfilter.h"
#include "timetracking/timelineskip.h"
#include "timetracking/timelineskipfilter.h"

#include <QSignalSpy>
#include <QTest>

// Checks which list a timeline row puts an event in, what the view's filters let through, and when
// the row's setters emit. Qt Test calls the private slots in turn, and each builds its own rows,
// models and filters on the stack, so the tests share no state and could run in any order. The
// overlap test runs once per line of its data table and puts the same span through the event
// filters and, for real bars, the skip filter. Signal spies count notifications where the number
// of signals matters.
class tst_TimelineRow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void eventsGoToBarsOrPoints();
    void filtersPassWhatOverlapsTheViewport_data();
    void filtersPassWhatOverlapsTheViewport();
    void rowFilterIncludesBothBounds();
    void settersSignalOnlyChanges();
};

void tst_TimelineRow::eventsGoToBarsOrPoints()
{
    TimelineRow row;
    QSignalSpy bars(row.timelineEvents(), &GenericModelBase::countChanged);
    // Only the two timestamps vary between calls, so the list an event lands in can depend on
    // nothing else here.
    const auto add = [&row](qint64 begin, qint64 end) {
        return row.addEvent(begin, end, QStringLiteral("{e}"), TimelineSemantics::RelatedType::TimeEffort, 2,
                            QStringLiteral("Notiz"), { QStringLiteral("kunde") });
    };
    const TimelineEvent* bar = add(1000, 4000);
    // Both timestamps are set, so this stays a bar although it ends before it begins. A single
    // zero on either side is what makes a point.
    const TimelineEvent* reversed = add(5000, 4000);
    const TimelineEvent* start = add(7000, 0);
    const TimelineEvent* due = add(0, 8000);
    const TimelineEvent* empty = add(0, 0);
    QCOMPARE(row.bars()->items(), QVector<TimelineEvent*>({ const_cast<TimelineEvent*>(bar),
                                                              const_cast<TimelineEvent*>(reversed) }));
    QCOMPARE(row.points()->items().size(), 3);
    QVERIFY(row.points()->items().contains(const_cast<TimelineEvent*>(start)));
    QVERIFY(row.points()->items().contains(const_cast<TimelineEvent*>(due)));
    QVERIFY(row.points()->items().contains(const_cast<TimelineEvent*>(empty)));
    // Added without model notices; the row's own brackets announce a later addition.
    QCOMPARE(bars.count(), 0);
    row.beginAdd();
    add(9000, 9500);
    row.endAdd();
    QCOMPARE(bars.count(), 1);
    // The two earlier bars and the bracketed one; the three points are not counted here.
    QCOMPARE(row.timelineEvents()->rowCount(), 3);

    // The length is end minus begin, 4000 - 1000 = 3000, and it keeps its sign: the reversed bar
    // gives 4000 - 5000 = -1000.
    QCOMPARE(bar->seconds(), 3000);
    QCOMPARE(reversed->seconds(), -1000);
    QCOMPARE(bar->relatedGuid(), QStringLiteral("{e}"));
    QCOMPARE(bar->densityOffset(), 2);
    QCOMPARE(bar->tags(), QStringList({ "kunde" }));
    QCOMPARE(bar->row(), &row);
    QCOMPARE(row.busyObject()->objectName(), QStringLiteral("TimelineRow"));
}

// Qt Test pairs this table with the test by the _data suffix, so both names must change together.
// The bar column is not compared in lines with a zero timestamp, because the test returns before
// reaching it.
void tst_TimelineRow::filtersPassWhatOverlapsTheViewport_data()
{
    QTest::addColumn<qint64>("begin");
    QTest::addColumn<qint64>("end");
    QTest::addColumn<qint64>("min");
    QTest::addColumn<qint64>("max");
    QTest::addColumn<bool>("bar");
    QTest::addColumn<bool>("point");
    // A bar passes when begin < max and end > min: 500 < 2000 and 1500 > 1000. The point filter
    // still rejects it, although its end lies inside the viewport.
    QTest::newRow("bar across the begin") << qint64(500) << qint64(1500) << qint64(1000) << qint64(2000) << true << false;
    QTest::newRow("bar ending on the begin") << qint64(500) << qint64(1000) << qint64(1000) << qint64(2000) << false << false;
    QTest::newRow("bar starting on the end") << qint64(2000) << qint64(2500) << qint64(1000) << qint64(2000) << false << false;
    QTest::newRow("start inside") << qint64(1999) << qint64(0) << qint64(1000) << qint64(2000) << false << true;
    QTest::newRow("start on the begin") << qint64(1000) << qint64(0) << qint64(1000) << qint64(2000) << false << false;
    QTest::newRow("due date inside") << qint64(0) << qint64(1001) << qint64(1000) << qint64(2000) << false << true;
    QTest::newRow("due date on the end") << qint64(0) << qint64(2000) << qint64(1000) << qint64(2000) << false << false;
    QTest::newRow("empty event, positive span") << qint64(0) << qint64(0) << qint64(1000) << qint64(2000) << false << false;
    // With neither timestamp set, the event counts as a point at 0, which lies strictly between -5
    // and 5 but outside 1000 to 2000.
    QTest::newRow("empty event, span around 0") << qint64(0) << qint64(0) << qint64(-5) << qint64(5) << false << true;
}

void tst_TimelineRow::filtersPassWhatOverlapsTheViewport()
{
    QFETCH(qint64, begin);
    QFETCH(qint64, end);
    QFETCH(qint64, min);
    QFETCH(qint64, max);
    QFETCH(bool, bar);
    QFETCH(bool, point);
    GenericModel<TimelineEvent> events;
    // The related type is DueDate in every line, bars included, so the results rest on the
    // timestamps rather than on the type.
    auto* event = new TimelineEvent(&events, begin, end, QString(), TimelineSemantics::RelatedType::DueDate, 0,
                                    QString(), {});
    events.append(event);
    TimelineEventFilter bars(false);
    TimelineEventFilter points(true);
    bars.setSourceModel(&events);
    points.setSourceModel(&events);
    bars.setTimestamps(min, max);
    points.setTimestamps(min, max);
    QCOMPARE(points.rowCount(), point ? 1 : 0);
    // Points never reach a bar filter: the row lists them apart.
    if (begin == 0 || end == 0)
        return;
    QCOMPARE(bars.rowCount(), bar ? 1 : 0);
    QCOMPARE(bars.get(0), bar ? event : nullptr);

    // A skip over the same span passes like a bar.
    GenericModel<TimelineSkip> skips;
    TimelineSkipFilter skipFilter;
    // Without a source model the filter must answer nullptr for a missing index.
    QCOMPARE(skipFilter.get(0), nullptr);
    skipFilter.setSourceModel(&skips);
    auto* skip = new TimelineSkip(&skips, begin, end);
    // Unlike the event above, the skip is appended after the filter got its model, so the filter
    // has to pick up later insertions too.
    skips.append(skip);
    skipFilter.setTimestamps(min, max);
    QCOMPARE(skipFilter.rowCount(), bar ? 1 : 0);
    QCOMPARE(skipFilter.get(0), bar ? skip : nullptr);
}

void tst_TimelineRow::rowFilterIncludesBothBounds()
{
    GenericModel<TimelineRow> rows;
    for (int i = 0; i < 5; ++i)
        rows.append(new TimelineRow(&rows));
    TimelineRowFilter filter;
    filter.setSourceModel(&rows);
    // Before a bound is set, one of the five rows shows.
    QCOMPARE(filter.rowCount(), 1);
    QSignalSpy maxChanged(&filter, &TimelineRowFilter::maxRowChanged);
    filter.setMaxRow(3);
    filter.setMaxRow(3);
    QCOMPARE(maxChanged.count(), 1);
    filter.setMinRow(1);
    // Rows 1, 2 and 3 remain, counted from 0.
    QCOMPARE(filter.rowCount(), 3);
    filter.setMaxRow(10);
    // A maximum past the last row is allowed and shows what exists: rows 1 to 4.
    QCOMPARE(filter.rowCount(), 4);
}

void tst_TimelineRow::settersSignalOnlyChanges()
{
    TimelineRow row;
    QSignalSpy sum(&row, &TimelineRow::secondsSumChanged);
    QSignalSpy density(&row, &TimelineRow::maxEventDensityChanged);
    QSignalSpy description(&row, &TimelineRow::descriptionChanged);
    QSignalSpy icon(&row, &TimelineRow::iconSourceChanged);
    // These four calls pass the values a new row already holds, density 1 among them, so they must
    // stay silent. A changed default would raise a count below to 2.
    row.setSecondsSum(0);
    row.setMaxEventDensity(1);
    row.setDescription(QString());
    row.setIconSource(QString());
    row.setSecondsSum(3600);
    row.setSecondsSum(3600);
    row.setMaxEventDensity(3);
    row.setDescription(QStringLiteral("1 Stunde"));
    row.setIconSource(QStringLiteral("action/schedule"));
    QCOMPARE(sum.count(), 1);
    QCOMPARE(density.count(), 1);
    QCOMPARE(description.count(), 1);
    QCOMPARE(icon.count(), 1);
    QCOMPARE(row.maxEventDensity(), 3u);
}

QTEST_MAIN(tst_TimelineRow)
#include "tst_timelinerow.moc"
