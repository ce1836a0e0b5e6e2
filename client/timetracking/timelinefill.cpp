/*
 * Turns time efforts into rows of bars and planned dates into points, then closes the fill and
 * chooses what the view shows. The adding functions run between the backend's beginAdd() and
 * finish(), and all widen one Range that the caller passes along. finish() derives the overview,
 * the skip threshold and the viewport from that Range, so an event left out of it could lie
 * outside the overview.
 */
#include "timelinefill.h"

#include "calendar/datetimeevent.h"
#include "framework/entitysemantics.h"
#include "timetracking/timeeffortbackend.h"
#include "timetracking/timelinebackend.h"
#include "timetracking/timelinerow.h"
#include "session/userlistdataitem.h"

#include <QHash>
#include <QVector>

#include <algorithm>
#include <numeric>

namespace {

constexpr qint64 FillMarginSeconds = 86400;
// Stretches of at least eight days without anything collapse.
constexpr qint64 FillMinSkipSeconds = 691200;

} // namespace

// Accepts the two times in either order, so an effort that finishes before it starts still widens
// the range to both.
void TimelineFill::Range::widen(qint64 begin, qint64 end)
{
    earliest = qMin(earliest, qMin(begin, end));
    latest = qMax(latest, qMax(begin, end));
}

// 3725 seconds give "01 h 02 m 05 s"; hours are not folded into days and grow past two digits.
QString TimelineFill::sumCaption(qint64 seconds)
{
    const auto digits = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    return QStringLiteral("%1 h %2 m %3 s")
        .arg(digits(seconds / 3600), digits(seconds % 3600 / 60), digits(seconds % 60));
}

// Works in two passes per creator: the first selects the efforts and finds where each task begins,
// the second adds the bars, since lane numbers are known only after all starts are seen. A creator
// whose efforts are all left out still gets a row, with a sum of 0.
void TimelineFill::addEffortRows(TimelineBackend* target, const TimeEffortBackend& efforts, const QDateTime& now,
                                 bool tasksOnly, bool lanePerTask, Range& range)
{
    const qint64 nowSeconds = now.toSecsSinceEpoch();
    for (const QString& creator : efforts.effortGuidsByCreator.uniqueKeys()) {
        if (creator.isEmpty())
            continue;
        TimelineRow* row = target->addRow();
        row->user()->setUserGuid(creator);

        QVector<TimeEffortPtr> shown;
        QHash<QString, int> laneOfTask;
        QVector<qint64> laneStart;
        for (const QString& guid : efforts.effortGuidsByCreator.values(creator)) {
            const TimeEffortPtr effort = efforts.timeEffortFromGuid(guid);
            if (!effort || effort->startDate.isNull())
                continue;
            if (tasksOnly && effort->contextEntityType != EntitySemantics::EntityTask)
                continue;
            shown.append(effort);
            const qint64 begin = effort->startDate.toSecsSinceEpoch();
            const auto lane = laneOfTask.constFind(effort->contextGuid);
            if (lane == laneOfTask.constEnd()) {
                laneOfTask.insert(effort->contextGuid, laneStart.size());
                laneStart.append(begin);
            } else {
                laneStart[lane.value()] = qMin(laneStart.at(lane.value()), begin);
            }
        }
        // Lanes in the order of their task's first effort.
        QVector<int> order(laneStart.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
                         [&laneStart](int a, int b) { return laneStart.at(a) < laneStart.at(b); });
        // Inverts the sorted order into a lookup by provisional lane: starts 300, 100, 200 sort to
        // order 1, 2, 0, which gives lane numbers 2, 0, 1.
        QVector<int> laneNumber(order.size());
        for (int i = 0; i < order.size(); ++i)
            laneNumber[order.at(i)] = i;

        qint64 sum = 0;
        for (const TimeEffortPtr& effort : qAsConst(shown)) {
            const qint64 begin = effort->startDate.toSecsSinceEpoch();
            const qint64 end = effort->isRunning() ? nowSeconds : effort->finishDate.toSecsSinceEpoch();
            range.widen(begin, end);
            // A reversed effort adds nothing instead of lowering the sum; overlapping efforts each
            // count in full.
            sum += qMax<qint64>(0, end - begin);
            const int lane = lanePerTask ? laneNumber.at(laneOfTask.value(effort->contextGuid)) : 0;
            row->addEvent(begin, end, effort->guid, TimelineSemantics::RelatedType::TimeEffort, lane,
                          effort->annotation, {effort->tag});
        }
        // At least 1, so a row without any shown effort still has one lane.
        row->setMaxEventDensity(lanePerTask ? qMax(1, laneStart.size()) : 1);
        row->setSecondsSum(sum);
        row->setDescription(sumCaption(sum));
    }
}

void TimelineFill::finish(TimelineBackend* target, const Range& range, const QDateTime& now, bool openOnToday)
{
    qint64 rangeBegin = 0;
    qint64 rangeEnd = 0;
    if (range.isEmpty()) {
        // With nothing loaded, the range is seven whole local days with today in the middle.
        rangeBegin = QDateTime(now.date().addDays(-3), QTime(0, 0)).toSecsSinceEpoch();
        rangeEnd = QDateTime(now.date().addDays(3), QTime(23, 59, 59)).toSecsSinceEpoch();
    } else {
        rangeBegin = range.earliest - FillMarginSeconds;
        rangeEnd = range.latest + FillMarginSeconds;
    }
    // The threshold grows with the range: up to 128 days it stays at eight days, while a range of
    // 320 days collapses only gaps longer than 20. This must precede endAdd(), while the models
    // are still in reset.
    target->autoInsertTimelineSkips(rangeBegin, rangeEnd, qMax(FillMinSkipSeconds, (rangeEnd - rangeBegin) / 16));
    target->endAdd();

    // Read before setOverviewTimespan() overwrites them; the edge checks below need the old range.
    const qint64 oldBegin = target->overviewBeginTime();
    const qint64 oldEnd = target->overviewEndTime();
    const bool changed = rangeBegin != oldBegin || rangeEnd != oldEnd;
    Q_EMIT target->clearOverviewCache();
    if (!changed) {
        // setTimespan() ignores an unchanged span, so this call is what makes the view lay out the
        // new rows. The viewport stays put, even with openOnToday.
        target->refreshTimespan();
        return;
    }
    target->setOverviewTimespan(rangeBegin, rangeEnd);
    // An edge the user moved in stays where it is; one still at the end of the old range follows
    // the new range, so what was just added (an effort of today) is not left outside the view.
    const qint64 shownBegin = target->beginTimestamp();
    const qint64 shownEnd = target->endTimestamp();
    // After clear() viewport and overview are equal, so neither edge is kept and the viewport
    // opens on the whole new range.
    const bool keepBegin = shownBegin != oldBegin && rangeBegin <= shownBegin && shownBegin < rangeEnd;
    const bool keepEnd = shownEnd != oldEnd && rangeBegin <= shownEnd && shownEnd <= rangeEnd;
    qint64 viewBegin = keepBegin ? shownBegin : rangeBegin;
    qint64 viewEnd = keepEnd ? shownEnd : rangeEnd;
    const qint64 nowSeconds = now.toSecsSinceEpoch();
    if (openOnToday && viewBegin <= nowSeconds && nowSeconds < viewEnd) {
        const QDateTime midnight(now.date(), QTime(0, 0));
        viewBegin = midnight.toSecsSinceEpoch();
        // addDays() follows the local calendar, so the view covers the whole day even when a clock
        // change makes it 23 or 25 hours long.
        viewEnd = midnight.addDays(1).toSecsSinceEpoch();
    }
    target->setTimespan(viewBegin, viewEnd);
}

// Both pointers must be non-null; a date that is not valid adds no point and leaves the range
// alone.
void TimelineFill::addPlanPoints(TimelineRow* row, Range& range, const DateTimeEvent* start, const DateTimeEvent* due)
{
    if (start->valid()) {
        const qint64 at = start->dateTime().toSecsSinceEpoch();
        range.widen(at, at);
        row->addEvent(at, 0, start->guid(), TimelineSemantics::RelatedType::EstimatedStartDate, 0, QString(), {});
    }
    if (due->valid()) {
        const qint64 at = due->dateTime().toSecsSinceEpoch();
        range.widen(at, at);
        row->addEvent(0, at, due->guid(), TimelineSemantics::RelatedType::DueDate, 0, QString(), {});
    }
}
