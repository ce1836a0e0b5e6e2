/*
 * Places rows of events on two scales at once, the visible span (viewport) and the whole range
 * (overview), and converts between timestamps and pixels on both. Rows are filled in between
 * beginAdd and endAdd, then the spans are set, and refreshTimeDensity computes the scales and
 * places units, bars, skips and the now marker. Long stretches without events can become skips,
 * drawn at a fixed width as long as there is room for them. m_laidOutWithSkips holds which of the
 * two layouts is in force, and the conversions follow it, so after a change of span they need a
 * new layout first.
 */
#include "timelinebackend.h"

#include "foundation/datetimeutils.h"
#include "foundation/localclock.h"
#include "framework/genericmodel.h"
#include "timelineeventfilter.h"
#include "timelinerow.h"
#include "timelinerowfilter.h"
#include "timelineskip.h"
#include "timelineskipfilter.h"
#include "session/userlistdataitem.h"

#include <QDateTime>
#include <QLocale>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Changes of the viewport smaller than this are not worth a new layout.
constexpr qint64 TimelineTimespanTolerance = 5;
// A bound that falls into a skip moves this far out of it.
constexpr qint64 TimelineSkipClearance = 5;
constexpr double TimelineMinHourPixels = 24.0;
constexpr double TimelineMinDayPixels = 48.0;
// Below this a scale counts as none.
constexpr double TimelineScaleEpsilon = 1e-12;

QDateTime timelineLocal(qint64 timestamp)
{
    return QDateTime::fromSecsSinceEpoch(timestamp, Qt::LocalTime);
}

// The tolerance is relative, a 1e-12th of the smaller width, so it works for small and large
// widths alike. A width of 0 equals only 0.
bool timelineSameWidth(double a, double b)
{
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

using TimelineGaps = QVector<TimelinePlacement::TimeRange>;

// The gaps longer than minSkip between consecutive events (and at the ends of the range), each
// shrunk by margin at both ends. Events that overlap earlier ones never open a gap inside those.
TimelineGaps timelineGapsOf(const QVector<TimelineEvent*>& events, qint64 rangeBegin, qint64 rangeEnd,
                            qint64 minSkip, qint64 margin)
{
    // A list without events leaves the whole range open, whatever minSkip and without margins.
    // That makes it neutral in timelineIntersect: a row with bars but no points does not narrow
    // the gaps of its bars.
    if (events.isEmpty())
        return { { rangeBegin, rangeEnd } };
    TimelineGaps gaps;
    qint64 cursor = rangeBegin;
    for (const TimelineEvent* event : events) {
        // A timestamp of 0 means unset. An event with only one of its times counts as an instant
        // at that time.
        const qint64 start = event->beginTimestamp() != 0 ? event->beginTimestamp() : event->endTimestamp();
        const qint64 stop = event->endTimestamp() != 0 ? event->endTimestamp() : event->beginTimestamp();
        // The events must come sorted by start. With minSkip 800 and margin 100, a cursor at 1000
        // and the next start at 2000 give the gap 1100 to 1900; a start at 1800 gives none, since
        // the distance must exceed minSkip.
        if (start >= cursor && start - cursor > minSkip)
            gaps.append({ cursor + margin, start - margin });
        cursor = std::max(cursor, stop);
    }
    if (rangeEnd >= cursor && rangeEnd - cursor > minSkip)
        gaps.append({ cursor + margin, rangeEnd - margin });
    return gaps;
}

// Where both lists leave a gap; closed intervals, so gaps that only touch meet in one instant.
TimelineGaps timelineIntersect(const TimelineGaps& next, const TimelineGaps& sofar)
{
    // Each pair is compared. { 100, 500 } against { 300, 400 } and { 450, 900 } gives { 300, 400 }
    // and { 450, 500 }. As both lists are ascending and free of overlaps, so is the result, and
    // the layouts need the skips in that order.
    TimelineGaps result;
    for (const auto& r : next) {
        for (const auto& s : sofar) {
            if (r.first <= s.second && s.first <= r.second)
                result.append({ std::max(r.first, s.first), std::min(r.second, s.second) });
        }
    }
    return result;
}

// (int) min(ceil(seconds / unit), overview) + 1: one more object than whole units in view, capped
// by the overview's seconds.
int timelineUnitsInView(qint64 seconds, qint64 unitSeconds, qint64 overviewSeconds)
{
    return static_cast<int>(std::min(std::ceil(double(seconds) / unitSeconds), double(overviewSeconds)));
}

} // namespace

TimelineBackend::TimelineBackend(QObject* parent)
    : SessionObject(parent)
    , m_rows(new GenericModel<TimelineRow>(this))
    , m_rowFilter(new TimelineRowFilter(this))
    , m_skips(new GenericModel<TimelineSkip>(this))
    , m_skipFilter(new TimelineSkipFilter(this))
    , m_hours(new GenericModel<TimeDensityObject>(this))
    , m_days(new GenericModel<TimeDensityObject>(this))
    , m_weeks(new GenericModel<TimeDensityObject>(this))
    , m_months(new GenericModel<TimeDensityObject>(this))
    , m_quarters(new GenericModel<TimeDensityObject>(this))
    , m_years(new GenericModel<TimeDensityObject>(this))
    , m_now(new TimeDensityObject(this))
{
    busyObject()->setObjectName(QStringLiteral("TimelineBackend"));
    m_rowFilter->setSourceModel(m_rows);
    m_skipFilter->setSourceModel(m_skips);
}

GenericModelBase* TimelineBackend::timelineRows() const
{
    return m_rows;
}

QSortFilterProxyModel* TimelineBackend::filteredTimelineRows() const
{
    return m_rowFilter;
}

GenericModelBase* TimelineBackend::timelineSkips() const
{
    return m_skips;
}

QSortFilterProxyModel* TimelineBackend::filteredTimelineSkips() const
{
    return m_skipFilter;
}

GenericModelBase* TimelineBackend::hoursModel() const
{
    return m_hours;
}

GenericModelBase* TimelineBackend::daysModel() const
{
    return m_days;
}

GenericModelBase* TimelineBackend::weeksModel() const
{
    return m_weeks;
}

GenericModelBase* TimelineBackend::monthsModel() const
{
    return m_months;
}

GenericModelBase* TimelineBackend::quartersModel() const
{
    return m_quarters;
}

GenericModelBase* TimelineBackend::yearsModel() const
{
    return m_years;
}

// ---- Filling ----

void TimelineBackend::beginAdd()
{
    // Opens the bulk change that endAdd closes. In between, addRow and addSkip append straight to
    // the containers. The old objects go through deleteLater, so a pointer still held during the
    // current event stays valid until control is back in the event loop.
    m_rows->beginBulkReset();
    m_skips->beginBulkReset();
    for (TimelineRow* row : qAsConst(m_rows->bulkItems()))
        row->deleteLater();
    for (TimelineSkip* skip : qAsConst(m_skips->bulkItems()))
        skip->deleteLater();
    m_rows->bulkItems().clear();
    m_skips->bulkItems().clear();
    m_contentWidth = 0;
    // Forgetting the last overview makes the next layout place the new bars there, even when range
    // and width are the same as before the refill.
    m_overviewCache = OverviewCache();
}

void TimelineBackend::onSessionChanged()
{
    // Rows are children of their model, out of reach of the session's hand-down.
    for (TimelineRow* row : m_rows->items())
        row->setSession(session());
}

TimelineRow* TimelineBackend::addRow()
{
    auto* row = new TimelineRow(m_rows);
    row->setSession(session());
    // Appends without announcing the row, so this is only for use between beginAdd and endAdd.
    m_rows->bulkItems().append(row);
    return row;
}

TimelineSkip* TimelineBackend::addSkip(qint64 begin, qint64 end)
{
    auto* skip = new TimelineSkip(m_skips, begin, end);
    // Skips have to be added in ascending order without overlaps: the layouts and the coordinate
    // conversions walk the list once from left to right, and some of them stop at the first skip
    // that lies too far right.
    m_skips->bulkItems().append(skip);
    return skip;
}

void TimelineBackend::autoInsertTimelineSkips(qint64 rangeBegin, qint64 rangeEnd, qint64 minSkipSeconds)
{
    // Belongs after the last event was added and before endAdd, since it appends to the open skip
    // container. It sorts the events of each row in place and then adds the gaps that all rows
    // share.
    const QVector<TimelineRow*>& rows = m_rows->items();
    if (rows.isEmpty())
        return;

    for (TimelineRow* row : rows) {
        QVector<TimelineEvent*>& bars = row->bars()->bulkItems();
        // timelineGapsOf needs this order, and leftEvent and rightEvent take neighbours in the
        // list for neighbours in time. The stable sort leaves bars with the same begin in the
        // order they were added.
        std::stable_sort(bars.begin(), bars.end(), [](const TimelineEvent* l, const TimelineEvent* r) {
            return l->beginTimestamp() < r->beginTimestamp();
        });
        row->bars()->notifyAllRowsChanged();
        QVector<TimelineEvent*>& points = row->points()->bulkItems();
        std::stable_sort(points.begin(), points.end(), [](const TimelineEvent* l, const TimelineEvent* r) {
            return l->pointTimestamp() < r->pointTimestamp();
        });
        row->points()->notifyAllRowsChanged();
    }

    // Keeps some empty time visible on both sides of a skip. With a minimum of 800 the margin is
    // 100, so a gap just over 800 becomes a skip just over 600. Intersecting the rows can shorten
    // it further.
    const qint64 margin = minSkipSeconds / 8;
    bool first = true;
    TimelineGaps skips;
    for (const TimelineRow* row : rows) {
        for (const GenericModel<TimelineEvent>* events : { row->bars(), row->points() }) {
            const TimelineGaps gaps = timelineGapsOf(events->items(), rangeBegin, rangeEnd, minSkipSeconds, margin);
            // The first list is taken as it is. Intersecting it with the still empty skips would
            // leave nothing, for this list and all that follow.
            skips = first ? gaps : timelineIntersect(gaps, skips);
            first = false;
        }
    }
    for (const auto& skip : qAsConst(skips))
        addSkip(skip.first, skip.second);
}

void TimelineBackend::endAdd()
{
    // The rows are sorted by their seconds, largest first, while their reset is still open. Sums
    // of 0, 500 and 900 end up as 900, 500, 0, and a negative sum counts as 0.
    m_skips->endBulkReset();
    // Rows without time compare as 0, so they keep their fill order after all rows with time.
    QVector<TimelineRow*>& rows = m_rows->bulkItems();
    std::stable_sort(rows.begin(), rows.end(), [](const TimelineRow* l, const TimelineRow* r) {
        return std::max<qint64>(l->secondsSum(), 0) > std::max<qint64>(r->secondsSum(), 0);
    });
    m_rows->notifyAllRowsChanged();
    m_rows->endBulkReset();
}

void TimelineBackend::clear()
{
    m_rows->clear();
    m_skips->clear();
    for (GenericModel<TimeDensityObject>* units : { m_hours, m_days, m_weeks, m_months, m_quarters, m_years })
        units->clear();
    m_overviewCache = OverviewCache();
    // The overview has to be set first, because setTimespan clips to it: with an old overview of
    // 1000 to 2000, the span 1 to 2 would turn into 1000 to 2. The values are 1 and 2 because 0
    // stands for an unset time, which setTimespan rejects.
    setOverviewTimespan(1, 2);
    setTimespan(1, 2);
}

// ---- Spans ----

void TimelineBackend::setOverviewTimespan(qint64 min, qint64 max)
{
    // The viewport is not clipped here. A smaller overview takes effect on it with the next
    // setTimespan.
    if (min == m_overviewBeginTime && max == m_overviewEndTime)
        return;
    m_overviewBeginTime = min;
    m_overviewEndTime = max;
    Q_EMIT overviewTimeChanged();
}

void TimelineBackend::setTimespan(qint64 min, qint64 max)
{
    // An unset bound, a reversed span or the span already in force leaves everything as it is,
    // without a signal.
    if (min == 0 || max == 0 || max < min || (min == m_beginTimestamp && max == m_endTimestamp))
        return;

    bool adjusted = false;
    for (const TimelineSkip* skip : m_skips->items()) {
        const qint64 skipBegin = skip->beginTimestamp();
        const qint64 skipEnd = skip->endTimestamp();
        const bool maxInside = skipBegin <= max && max <= skipEnd;
        // Moves bounds out of a skip. For a skip from 1000 to 2000, the span 1500 to 3000 becomes
        // 2005 to 3000, and 500 to 1500 becomes 500 to 995. If both bounds lie inside, the span
        // becomes 995 to 1000, just before the skip. The changed bounds go on to the next skip.
        if (skipBegin <= min && min <= skipEnd) {
            if (maxInside) {
                min = skipBegin - TimelineSkipClearance;
                max = skipBegin;
            } else {
                min = skipEnd + TimelineSkipClearance;
            }
            adjusted = true;
        } else if (maxInside) {
            max = skipBegin - TimelineSkipClearance;
            adjusted = true;
        }
    }
    min = std::max(min, m_overviewBeginTime);
    max = std::min(max, m_overviewEndTime);
    // Both bounds must have moved by less than the tolerance to be ignored: from 1000 to 2000, a
    // change to 1004 and 2004 is dropped, one to 1005 and 2000 is taken. A span that a skip has
    // shifted is taken however small the change.
    if (!adjusted && std::abs(min - m_beginTimestamp) < TimelineTimespanTolerance
        && std::abs(max - m_endTimestamp) < TimelineTimespanTolerance)
        return;

    const qint64 oldBegin = m_beginTimestamp;
    const qint64 oldEnd = m_endTimestamp;
    // Both bounds are stored before the first signal, so a slot connected to either signal reads a
    // matching pair.
    m_beginTimestamp = min;
    m_endTimestamp = max;
    if (m_beginTimestamp != oldBegin)
        Q_EMIT beginTimestampChanged();
    if (m_endTimestamp != oldEnd)
        Q_EMIT endTimestampChanged();
    // Only the begin decides the direction. If just the end moves, this counts as not moved left.
    const bool movedLeft = m_beginTimestamp < oldBegin;
    if (movedLeft != m_timeMovedLeft) {
        m_timeMovedLeft = movedLeft;
        Q_EMIT timeMovedLeftChanged();
    }
    applyTimespanToFilters();
    Q_EMIT timespanSet();
}

void TimelineBackend::refreshTimespan()
{
    // Hands out the present span again, which setTimespan would refuse as unchanged. Rows added
    // since the last change need this, as their filters have not been given the span yet.
    applyTimespanToFilters();
    Q_EMIT timespanSet();
}

void TimelineBackend::applyTimespanToFilters()
{
    for (TimelineRow* row : m_rows->items()) {
        row->barFilter()->setTimestamps(m_beginTimestamp, m_endTimestamp);
        row->pointFilter()->setTimestamps(m_beginTimestamp, m_endTimestamp);
    }
    m_skipFilter->setTimestamps(m_beginTimestamp, m_endTimestamp);
}

// ---- Layout ----

void TimelineBackend::refreshTimeDensity(double contentWidth, double overviewWidth)
{
    // An empty span or a content wider than the overview keeps the previous layout, with its
    // scales and places.
    if (m_endTimestamp <= m_beginTimestamp || contentWidth > overviewWidth)
        return;
    m_contentWidth = contentWidth;
    const double pixelsPerSecond = contentWidth / seconds();
    const qint64 now = LocalClock::nowUtc().toSecsSinceEpoch();
    const qint64 overview = std::max<qint64>(overviewSeconds(), 1);

    SkipShare inViewport;
    SkipShare inOverview;
    // Skips are laid out only if their fixed widths fit into both the viewport and the overview.
    // If either is too narrow, both fall back to the linear layout, so the two never differ in
    // kind.
    bool withSkips = !m_skips->items().isEmpty();
    if (withSkips) {
        inViewport = skipShare(m_beginTimestamp, m_endTimestamp, pixelsPerSecond);
        inOverview = skipShare(m_overviewBeginTime, m_overviewEndTime, overviewWidth / overview);
        withSkips = contentWidth >= TimelinePlacement::SkipWidth * inViewport.count
            && overviewWidth >= TimelinePlacement::SkipWidth * inOverview.count;
    }

    // Must come before the layouts, which fill the objects these models hold and read
    // m_hoursLaidOut. m_laidOutWithSkips must be set by then too, because the layout with skips
    // places the now marker through the coordinate conversions.
    resizeUnitModels(overviewWidth);
    m_laidOutWithSkips = withSkips;
    if (withSkips) {
        // Spreads the pixels that the skips free over the remaining time. At 1000 pixels for 10000
        // seconds the plain scale is 0.1. A skip of 6000 seconds would take 600 pixels but gets
        // 50, so 950 pixels serve the other 4000 seconds: 950 / 400 * 0.1 = 0.2375. The lower
        // limit of 1.0 avoids a division by zero when skips cover the whole span.
        m_viewportScale = ((contentWidth - TimelinePlacement::SkipWidth * inViewport.count)
                           / std::max(contentWidth - inViewport.pixels, 1.0))
            * pixelsPerSecond;
        m_overviewScale = (overviewWidth / overview)
            * ((overviewWidth - TimelinePlacement::SkipWidth * inOverview.count)
               / std::max(overviewWidth - inOverview.pixels, 1.0));
        layOutWithSkips(overviewWidth, now);
    } else {
        m_viewportScale = pixelsPerSecond;
        m_overviewScale = overviewWidth / overview;
        layOutLinearly(overviewWidth, now);
    }
    // Comes last because years and quarters are put together from the months just placed.
    layOutYearsAndQuarters();
}

TimelineBackend::SkipShare TimelineBackend::skipShare(qint64 begin, qint64 end, double scale) const
{
    SkipShare share;
    for (const TimelineSkip* skip : m_skips->items()) {
        // A skip that only touches the span does not count. One that reaches beyond it counts as a
        // whole skip but only with its inner pixels: for the span 0 to 1000 at scale 0.1, a skip
        // from 800 to 1500 adds 1 to count and 20 to pixels.
        if (!(skip->beginTimestamp() < end && begin < skip->endTimestamp()))
            continue;
        ++share.count;
        share.pixels += (std::min(skip->endTimestamp(), end) - std::max(skip->beginTimestamp(), begin)) * scale;
    }
    return share;
}

void TimelineBackend::resizeUnitModels(double overviewWidth)
{
    const qint64 viewport = seconds();
    const qint64 overview = overviewSeconds();
    // The extra object is for a span that starts in the middle of a unit: 8 days round up to 2
    // weeks but can touch 3. Months are counted at 28 days, the shortest length, so the number of
    // objects is not too low for longer ones.
    m_weeks->setCount(timelineUnitsInView(viewport, 7 * 86400, overview) + 1);
    m_months->setCount(timelineUnitsInView(viewport, 28 * 86400, overview) + 2);

    // A unit narrower than its minimum in the overview would be unreadable: then the scale gets
    // only as many objects as fit and is not laid out.
    const auto unitCount = [&](qint64 unitSeconds, double minPixels, bool& laidOut) {
        const int inView = timelineUnitsInView(viewport, unitSeconds, overview);
        // With an overview of 1200 pixels, one day in view has 24 hours: 1200 / 25 = 48 pixels is
        // above the minimum of 24, so 25 objects are laid out. With seven days it is 1200 / 169,
        // about 7 pixels, and the model gets 1200 / 24 + 1 = 51 objects instead.
        const int divisor = inView < 1 ? 1 : inView + 1;
        laidOut = overviewWidth / divisor > minPixels;
        return laidOut ? inView + 1 : static_cast<int>(overviewWidth / minPixels) + 1;
    };
    m_hours->setCount(unitCount(3600, TimelineMinHourPixels, m_hoursLaidOut));
    bool daysFit = false;
    m_days->setCount(unitCount(86400, TimelineMinDayPixels, daysFit));
}

QVector<TimelineRow*> TimelineBackend::rowsInView() const
{
    const QVector<TimelineRow*>& rows = m_rows->items();
    if (rows.isEmpty())
        return {};
    // The cap is applied while the value is still unsigned, so a very large maxRow cannot turn
    // negative in the cast. With 10 rows and a window from 3 to 20 the result is rows 3 to 9. A
    // window that starts behind the last row gives an empty list.
    const int last = static_cast<int>(std::min<uint>(m_rowFilter->maxRow(), uint(rows.size() - 1)));
    const int first = static_cast<int>(m_rowFilter->minRow());
    return first > last ? QVector<TimelineRow*>() : rows.mid(first, last - first + 1);
}

TimelinePlacement TimelineBackend::placement() const
{
    // Takes a snapshot of spans and scales, so refreshTimeDensity has to set both scales before a
    // layout asks for it.
    TimelinePlacement placement(m_skips->items());
    placement.setViewport(m_beginTimestamp, m_endTimestamp, m_viewportScale, m_contentWidth);
    placement.setOverview(m_overviewBeginTime, m_overviewScale);
    return placement;
}

bool TimelineBackend::isBarInViewport(const TimelineEvent* bar) const
{
    return bar->isWithin(m_beginTimestamp, m_endTimestamp);
}

bool TimelineBackend::takeOverviewChange(double overviewWidth, bool withSkips)
{
    // Answers and remembers in one step: a second call with the same values returns false, so a
    // true must be followed by the overview layout. Scrolling the viewport leaves these values
    // alone and so spares placing the bars of all rows again.
    if (m_overviewCache.begin == m_overviewBeginTime && m_overviewCache.end == m_overviewEndTime
        && timelineSameWidth(m_overviewCache.width, overviewWidth) && m_overviewCache.withSkips == withSkips)
        return false;
    m_overviewCache = { m_overviewBeginTime, m_overviewEndTime, overviewWidth, withSkips };
    return true;
}

void TimelineBackend::layOutLinearly(double overviewWidth, qint64 now)
{
    const double scale = m_viewportScale;
    const auto placeUnits = [&](GenericModel<TimeDensityObject>* units, const std::function<qint64(qint64)>& untilNext) {
        qint64 cursor = m_beginTimestamp;
        for (TimeDensityObject* unit : units->items()) {
            // Walks from unit to unit and cuts the last one at the viewport's end. From 10:20 to
            // 12:10 the hours get 40, 60 and 10 minutes. Once the cursor has reached the end, the
            // surplus objects get width 0 at the right edge.
            const qint64 length = std::min(untilNext(cursor), m_endTimestamp - cursor);
            unit->setContentWidth(length * scale);
            unit->setContentX((cursor - m_beginTimestamp) * scale);
            unit->setTrimmedRange(cursor, cursor + length);
            unit->setHidden(false);
            cursor += length;
        }
        units->notifyAllRowsChanged();
    };
    placeUnits(m_months, [](qint64 t) { return ::secondsUntilMonths(t, 1); });
    placeUnits(m_weeks, [](qint64 t) { return ::secondsUntilWeeks(t, 1); });
    placeUnits(m_days, [](qint64 t) { return ::secondsUntilDays(t, 1); });
    if (m_hoursLaidOut)
        placeUnits(m_hours, [](qint64 t) { return ::secondsUntilNextHour(t); });

    const auto placeLinearly = [&](TimeDensityObject* object, qint64 begin, qint64 end) {
        // Trimming comes before measuring, so a bar that began before the viewport starts at x 0
        // and its width covers only the visible part.
        begin = std::max(begin, m_beginTimestamp);
        end = std::min(end, m_endTimestamp);
        object->setHidden(false);
        object->setTrimmedRange(begin, end);
        object->setContentWidth((end - begin) * scale);
        object->setContentX((begin - m_beginTimestamp) * scale);
    };
    for (TimelineRow* row : rowsInView()) {
        for (TimelineEvent* bar : row->bars()->items()) {
            if (isBarInViewport(bar))
                placeLinearly(bar, bar->beginTimestamp(), bar->endTimestamp());
        }
    }
    // Skips the view still lists take their true length here, not the place a layout with
    // skips gave them before.
    for (TimelineSkip* skip : m_skips->items()) {
        const bool inView = skip->beginTimestamp() < m_endTimestamp && m_beginTimestamp < skip->endTimestamp();
        skip->setHidden(!inView);
        if (inView)
            placeLinearly(skip, skip->beginTimestamp(), skip->endTimestamp());
    }

    if (takeOverviewChange(overviewWidth, false))
        layOutOverviewLinearly(overviewWidth, now);

    const bool nowInView = m_beginTimestamp <= now && now < m_endTimestamp;
    m_now->setHidden(!nowInView);
    if (nowInView)
        m_now->setContentX((now - m_beginTimestamp) * scale);
}

void TimelineBackend::layOutOverviewLinearly(double, qint64 now)
{
    const double scale = m_overviewScale;
    const auto place = [&](TimeDensityObject* object, qint64 begin, qint64 end) {
        object->setOverviewWidth((end - begin) * scale);
        object->setOverviewX((begin - m_overviewBeginTime) * scale);
    };
    // Takes all rows, not just those in view: the result is kept until the overview changes, and
    // rows scrolled into view later are not placed again for it.
    for (TimelineRow* row : m_rows->items()) {
        for (TimelineEvent* bar : row->bars()->items())
            place(bar, bar->beginTimestamp(), bar->endTimestamp());
    }
    for (TimelineSkip* skip : m_skips->items())
        place(skip, skip->beginTimestamp(), skip->endTimestamp());
    const bool nowInOverview = m_overviewBeginTime <= now && now < m_overviewEndTime;
    m_now->setOverviewX(nowInOverview ? (now - m_overviewBeginTime) * scale : 0.0);
}

void TimelineBackend::layOutWithSkips(double overviewWidth, qint64 now)
{
    const TimelinePlacement place = placement();
    const qint64 begin = m_beginTimestamp;
    const auto placeUnits = [&](GenericModel<TimeDensityObject>* units, qint64 (*until)(qint64, int)) {
        int k = 0;
        place.placeInViewport(units->items(), [&](TimeDensityObject*) {
            // The first unit starts at the viewport's begin, the others at the k-th boundary after
            // it: from 10:20 the hours start at 10:20, 11:00 and 12:00. k counts the calls, so the
            // function has to be asked once for each unit, in order.
            const qint64 start = k == 0 ? begin : begin + until(begin, k);
            ++k;
            return TimeRange(start, start + until(start, 1));
        });
        units->notifyAllRowsChanged();
    };
    placeUnits(m_months, &::secondsUntilMonths);
    placeUnits(m_weeks, &::secondsUntilWeeks);
    placeUnits(m_days, &::secondsUntilDays);
    if (m_hoursLaidOut)
        placeUnits(m_hours, &::secondsUntilHours);

    qint64 previousEnd = begin;
    double x = 0;
    for (TimelineSkip* skip : m_skips->items()) {
        if (!(skip->beginTimestamp() < m_endTimestamp && begin < skip->endTimestamp())) {
            skip->setHidden(true);
            continue;
        }
        const qint64 trimmedBegin = std::max(skip->beginTimestamp(), begin);
        const qint64 trimmedEnd = std::min(skip->endTimestamp(), m_endTimestamp);
        // x moves on by the time between two skips and then by the fixed width of each skip. A
        // skip that starts at the viewport's begin or right where the previous one ended has no
        // time before it and adds none.
        if (previousEnd < trimmedBegin)
            x += place.viewportWidth(previousEnd, trimmedBegin);
        previousEnd = trimmedEnd;
        skip->setHidden(false);
        skip->setContentX(x);
        skip->setContentWidth(TimelinePlacement::SkipWidth);
        skip->setTrimmedRange(trimmedBegin, trimmedEnd);
        x += TimelinePlacement::SkipWidth;
    }

    // Each bar placed from the viewport's begin, so bars of one row that overlap (lanes) keep
    // their own places.
    for (TimelineRow* row : rowsInView()) {
        for (TimelineEvent* bar : row->bars()->items()) {
            if (!isBarInViewport(bar))
                continue;
            const qint64 trimmedBegin = std::max(bar->beginTimestamp(), begin);
            const qint64 trimmedEnd = std::min(bar->endTimestamp(), m_endTimestamp);
            bar->setHidden(false);
            bar->setContentX(place.viewportWidth(begin, trimmedBegin));
            // Plain seconds times scale are enough here, because the skips made by
            // autoInsertTimelineSkips lie where no row has an event, so no bar spans one of them.
            bar->setContentWidth((trimmedEnd - trimmedBegin) * m_viewportScale);
            bar->setTrimmedRange(trimmedBegin, trimmedEnd);
        }
    }

    if (takeOverviewChange(overviewWidth, true))
        layOutOverviewWithSkips(overviewWidth, now);

    const bool nowInView = begin <= now && now < m_endTimestamp;
    m_now->setHidden(!nowInView);
    if (nowInView)
        m_now->setContentX(viewportXCoordinateFromTimestamp(now, m_contentWidth));
}

void TimelineBackend::layOutOverviewWithSkips(double overviewWidth, qint64 now)
{
    const TimelinePlacement place = placement();
    const qint64 begin = m_overviewBeginTime;
    for (TimelineRow* row : m_rows->items()) {
        for (TimelineEvent* bar : row->bars()->items()) {
            // A bar that starts at or before the overview's begin is put at 0 rather than measured
            // backwards.
            bar->setOverviewX(begin < bar->beginTimestamp() ? place.overviewWidth(begin, bar->beginTimestamp()) : 0.0);
            bar->setOverviewWidth(bar->seconds() * m_overviewScale);
        }
    }
    // The span up to a skip counts the skips touching both of its ends: the previous one, whose
    // 50 pixels it must carry, and this one, whose pixels it must not.
    qint64 previousEnd = begin;
    double x = 0;
    for (TimelineSkip* skip : m_skips->items()) {
        if (previousEnd < skip->beginTimestamp())
            x += place.overviewWidth(previousEnd, skip->beginTimestamp()) - TimelinePlacement::SkipWidth;
        skip->setOverviewX(x);
        skip->setOverviewWidth(TimelinePlacement::SkipWidth);
        previousEnd = skip->endTimestamp();
    }
    m_now->setOverviewX(overviewXCoordinateFromTimestamp(now, overviewWidth));
}

void TimelineBackend::layOutYearsAndQuarters()
{
    struct Entry
    {
        int key = 0;
        TimeDensityObject::Values values;
    };
    QVector<Entry> years;
    QVector<Entry> quarters;
    const auto add = [](QVector<Entry>& entries, int key, const TimeDensityObject* month) {
        // Only the last entry is compared, which is enough because the months come in ascending
        // order. A further month widens the entry and moves its end, while contentX and the begin
        // stay those of the first month.
        if (!entries.isEmpty() && entries.last().key == key) {
            entries.last().values.contentWidth += month->contentWidth();
            entries.last().values.trimmedEndTimestamp = month->trimmedEndTimestamp();
            return;
        }
        Entry entry;
        entry.key = key;
        entry.values.contentWidth = month->contentWidth();
        entry.values.contentX = month->contentX();
        entry.values.trimmedBeginTimestamp = month->trimmedBeginTimestamp();
        entry.values.trimmedEndTimestamp = month->trimmedEndTimestamp();
        entries.append(entry);
    };
    for (const TimeDensityObject* month : m_months->items()) {
        // Hidden months add nothing, so a year or quarter with only hidden months gets no object.
        if (month->hidden())
            continue;
        const QDate date = timelineLocal(month->trimmedBeginTimestamp()).date();
        add(years, date.year(), month);
        // The year is part of the key, so the same quarter of two years stays apart: November 2024
        // gives 20240 + 13 / 3 = 20244, January 2025 gives 20251.
        add(quarters, date.year() * 10 + (date.month() + 2) / 3, month);
    }
    const auto publish = [](GenericModel<TimeDensityObject>* model, const QVector<Entry>& entries) {
        model->setCount(entries.size());
        for (int i = 0; i < entries.size(); ++i) {
            TimeDensityObject* object = model->item(i);
            object->setHidden(false);
            object->setContentWidth(entries.at(i).values.contentWidth);
            object->setContentX(entries.at(i).values.contentX);
            object->setTrimmedRange(entries.at(i).values.trimmedBeginTimestamp,
                                    entries.at(i).values.trimmedEndTimestamp);
        }
        model->notifyAllRowsChanged();
    };
    publish(m_years, years);
    publish(m_quarters, quarters);
}

// ---- Coordinates ----

double TimelineBackend::viewportXCoordinateFromTimestamp(qint64 timestamp, double viewportWidth) const
{
    if (m_beginTimestamp == 0 || m_endTimestamp == 0)
        return 0;
    // With skips the passed width is not used: the result is in pixels of the last layout. The
    // linear branch scales to whatever width the caller passes.
    if (m_laidOutWithSkips)
        return placement().viewportWidth(m_beginTimestamp, timestamp);
    const double factor = viewportWidth / std::max<qint64>(seconds(), 1);
    return factor > 0 ? factor * (timestamp - m_beginTimestamp) : 0.0;
}

double TimelineBackend::overviewXCoordinateFromTimestamp(qint64 timestamp, double overviewWidth) const
{
    if (m_overviewBeginTime == 0 || m_overviewEndTime == 0)
        return 0;
    if (m_laidOutWithSkips)
        return placement().overviewWidth(m_overviewBeginTime, timestamp);
    const double factor = overviewWidth / std::max<qint64>(overviewSeconds(), 1);
    return factor > 0 ? factor * (timestamp - m_overviewBeginTime) : 0.0;
}

qint64 TimelineBackend::timestampFromViewportCoordinate(double x, double viewportWidth) const
{
    if (!m_laidOutWithSkips) {
        const double factor = viewportWidth / std::max<qint64>(seconds(), 1);
        // A width of 0 has no scale to divide by, so the begin is returned.
        return factor > 0 ? m_beginTimestamp + static_cast<qint64>(x / factor) : m_beginTimestamp;
    }
    // Every skip left of x stands for its seconds but takes only its pixels.
    double hidden = 0;
    for (const TimelineSkip* skip : m_skips->items()) {
        if (skip->endTimestamp() <= m_beginTimestamp)
            continue;
        // Stopping here relies on the ascending order of the skips. The comparison uses the places
        // given by the last layout.
        if (skip->beginTimestamp() >= m_endTimestamp || skip->contentX() >= x)
            break;
        // Adds the pixels a skip would need at full scale beyond those it takes. At scale 0.2375 a
        // skip of 6000 seconds and 50 pixels hides 1425 - 50 = 1375. For x 1000 that makes 2375 /
        // 0.2375 = 10000 seconds after the begin.
        hidden += (skip->endTimestamp() - skip->beginTimestamp()) * m_viewportScale - skip->contentWidth();
    }
    // A scale near 0, as before a first layout, is replaced by 1 to avoid dividing by it.
    const double scale = std::abs(m_viewportScale) <= TimelineScaleEpsilon ? 1.0 : m_viewportScale;
    return m_beginTimestamp + static_cast<qint64>((hidden + x) / scale);
}

qint64 TimelineBackend::timestampFromOverviewCoordinate(double x, double overviewWidth) const
{
    if (!m_laidOutWithSkips) {
        const double factor = overviewWidth / std::max<qint64>(overviewSeconds(), 1);
        return factor > 0 ? m_overviewBeginTime + static_cast<qint64>(x / factor) : m_overviewBeginTime;
    }
    double hidden = 0;
    for (const TimelineSkip* skip : m_skips->items()) {
        // The same sum as for the viewport, with the overview's places and scale. No skip is left
        // out at the left edge, as the overview layout places all of them.
        if (skip->overviewX() >= x)
            break;
        hidden += (skip->endTimestamp() - skip->beginTimestamp()) * m_overviewScale - skip->overviewWidth();
    }
    const double scale = std::abs(m_overviewScale) <= TimelineScaleEpsilon ? 1.0 : m_overviewScale;
    return static_cast<qint64>((hidden + x) / scale) + m_overviewBeginTime;
}

void TimelineBackend::setTimespanFromOverviewCoordinates(double xLeft, double xRight, double overviewWidth)
{
    if (m_overviewBeginTime == 0 || m_overviewEndTime == 0)
        return;
    // Going through setTimespan means that dragged bounds are also moved out of skips and clipped
    // to the overview.
    setTimespan(timestampFromOverviewCoordinate(xLeft, overviewWidth),
                timestampFromOverviewCoordinate(xRight, overviewWidth));
}

// ---- Skips and neighbours ----

bool TimelineBackend::isTimestampWithinSkip(qint64 timestamp) const
{
    const QVector<TimelineSkip*>& skips = m_skips->items();
    return std::any_of(skips.begin(), skips.end(), [timestamp](const TimelineSkip* skip) {
        // Both ends belong to the skip, the same test by which setTimespan moves a bound away.
        return skip->beginTimestamp() <= timestamp && timestamp <= skip->endTimestamp();
    });
}

TimelineEvent* TimelineBackend::leftEvent(TimelineEvent* event) const
{
    const TimelineRow* row = event ? event->row() : nullptr;
    if (!row)
        return nullptr;
    // An event that is not among the row's bars gives -1 and has no neighbour. The neighbour is
    // the next bar in the list, and if that one is out of view the search does not go further.
    const int index = row->bars()->items().indexOf(event);
    TimelineEvent* neighbour = index > 0 ? row->bars()->item(index - 1) : nullptr;
    return neighbour && isBarInViewport(neighbour) ? neighbour : nullptr;
}

TimelineEvent* TimelineBackend::rightEvent(TimelineEvent* event) const
{
    const TimelineRow* row = event ? event->row() : nullptr;
    if (!row)
        return nullptr;
    const int index = row->bars()->items().indexOf(event);
    // The test for -1 matters here: without it, index + 1 would be 0 and an unknown event would
    // get the first bar as its neighbour.
    TimelineEvent* neighbour = index >= 0 ? row->bars()->item(index + 1) : nullptr;
    return neighbour && isBarInViewport(neighbour) ? neighbour : nullptr;
}

TimelineRow* TimelineBackend::firstRowOfUser(const QString& userGuid) const
{
    // If a user has several rows, the first in the order set by endAdd wins, and the searches by
    // timestamp look only at that row.
    for (TimelineRow* row : m_rows->items()) {
        if (row->user()->userGuid() == userGuid)
            return row;
    }
    return nullptr;
}

TimelineEvent* TimelineBackend::leftEvent(qint64 timestamp, const QString& userGuid) const
{
    const TimelineRow* row = firstRowOfUser(userGuid);
    if (!row)
        return nullptr;
    TimelineEvent* found = nullptr;
    for (TimelineEvent* bar : row->bars()->items()) {
        if (!isBarInViewport(bar))
            continue;
        // The last bar before this stop is the nearest one to the left. For bars 10 to 20, 30 to
        // 40 and 50 to 60, timestamp 45 finds 30 to 40. A bar that ends exactly at timestamp still
        // counts.
        if (bar->endTimestamp() > timestamp)
            break;
        found = bar;
    }
    return found;
}

TimelineEvent* TimelineBackend::rightEvent(qint64 timestamp, const QString& userGuid) const
{
    const TimelineRow* row = firstRowOfUser(userGuid);
    if (!row)
        return nullptr;
    const QVector<TimelineEvent*>& bars = row->bars()->items();
    TimelineEvent* found = nullptr;
    // Runs backwards so that the last bar kept is the nearest to the right. For bars 10 to 20, 30
    // to 40 and 50 to 60, timestamp 45 keeps 50 to 60 and stops at 30. A bar that begins exactly
    // at timestamp counts.
    for (auto bar = bars.rbegin(); bar != bars.rend(); ++bar) {
        if (!isBarInViewport(*bar))
            continue;
        if ((*bar)->beginTimestamp() < timestamp)
            break;
        found = *bar;
    }
    return found;
}

// ---- Texts and calendar arithmetic ----

QString TimelineBackend::timestampToDay(qint64 timestamp) const
{
    return QLocale::system().toString(timelineLocal(timestamp).date(), QStringLiteral("d. MMM"));
}

int TimelineBackend::timestampToDayOfWeek(qint64 timestamp) const
{
    return timelineLocal(timestamp).date().dayOfWeek();
}

QString TimelineBackend::timestampToHour(qint64 timestamp) const
{
    return QString::number(timelineLocal(timestamp).time().hour());
}

QString TimelineBackend::timestampToWeek(qint64 timestamp) const
{
    return QStringLiteral("%1 %2").arg(tr("KW")).arg(weekNumber(timestamp));
}

QString TimelineBackend::timestampToMonth(qint64 timestamp) const
{
    return QLocale::system().toString(timelineLocal(timestamp).date(), QStringLiteral("MMMM yyyy"));
}

int TimelineBackend::timestampToQuarter(qint64 timestamp) const
{
    // Integer division groups the months in threes: March gives 5 / 3 = 1, April 6 / 3 = 2,
    // December 14 / 3 = 4.
    return (monthNumber(timestamp) + 2) / 3;
}

int TimelineBackend::timestampToYear(qint64 timestamp) const
{
    return timelineLocal(timestamp).date().year();
}

int TimelineBackend::weekNumber(qint64 timestamp) const
{
    // Qt counts ISO weeks, so the last days of December can be in week 1 and the first of January
    // in week 52 or 53. The number then belongs to another year than timestampToYear returns.
    return timelineLocal(timestamp).date().weekNumber();
}

int TimelineBackend::monthNumber(qint64 timestamp) const
{
    return timelineLocal(timestamp).date().month();
}

qint64 TimelineBackend::daysSinceBeginning(qint64 timestamp) const
{
    // Counts calendar days in local time, so two neighbouring days differ by exactly 1 even when a
    // clock change makes one of them 23 or 25 hours long.
    return QDate(1900, 1, 1).daysTo(timelineLocal(timestamp).date());
}

qint64 TimelineBackend::secondsDistance(qint64 begin, qint64 end) const
{
    return end - begin;
}

qint64 TimelineBackend::secondsUntilNextHour(qint64 timestamp) const
{
    // The leading :: picks the free function. Without it the method would call itself without end;
    // the same holds for the wrappers below that share their name with a free function.
    return ::secondsUntilNextHour(timestamp);
}

qint64 TimelineBackend::secondsUntilHours(qint64 timestamp, int n) const
{
    return ::secondsUntilHours(timestamp, n);
}

qint64 TimelineBackend::secondsUntilDays(qint64 timestamp, int n) const
{
    return ::secondsUntilDays(timestamp, n);
}

qint64 TimelineBackend::secondsUntilWeeks(qint64 timestamp, int n) const
{
    return ::secondsUntilWeeks(timestamp, n);
}

qint64 TimelineBackend::secondsUntilMonths(qint64 timestamp, int n) const
{
    return ::secondsUntilMonths(timestamp, n);
}

qint64 TimelineBackend::secondsUntilQuarters(qint64 timestamp, int n) const
{
    return ::secondsUntilQuarters(timestamp, n);
}

qint64 TimelineBackend::secondsUntilYears(qint64 timestamp, int n) const
{
    return ::secondsUntilYears(timestamp, n);
}

qint64 TimelineBackend::beginOfDay(qint64 timestamp) const
{
    return ::beginOfDay(timestamp);
}

qint64 TimelineBackend::beginOfWeek(qint64 timestamp) const
{
    return ::beginOfWeek(timestamp);
}

qint64 TimelineBackend::beginOfMonth(qint64 timestamp) const
{
    return ::beginOfMonth(timestamp);
}

qint64 TimelineBackend::currentDayBegin() const
{
    return LocalClock::nowUtc().toSecsSinceEpoch();
}

qint64 TimelineBackend::currentDayEnd() const
{
    return LocalClock::now().addDays(1).toSecsSinceEpoch();
}

QString TimelineBackend::timestampToDebug(qint64 timestamp) const
{
    return timelineLocal(timestamp).toString(QStringLiteral("ddd MMM d H:m:s"));
}

qint64 TimelineBackend::trimTrimestampToMinutes(qint64 timestamp) const
{
    QDateTime local = timelineLocal(timestamp);
    // Setting the time from hour and minute alone drops the seconds: 10:20:45 becomes 10:20:00.
    local.setTime(QTime(local.time().hour(), local.time().minute()));
    return local.toSecsSinceEpoch();
}

void TimelineBackend::initDummyTestData()
{
    clear();
    beginAdd();
    QRandomGenerator* random = QRandomGenerator::global();
    const qint64 now = LocalClock::nowUtc().toSecsSinceEpoch();
    qint64 first = now;
    qint64 last = now;
    for (int r = 0; r < 10; ++r) {
        TimelineRow* row = addRow();
        // Each row starts 100 days back. A bar begins at least an hour after the previous one
        // ended, so the bars of a row come out sorted and never overlap.
        qint64 cursor = now - 100 * 86400;
        qint64 sum = 0;
        for (int b = 0; b < 100; ++b) {
            const qint64 begin = cursor + random->bounded(3600, 3 * 86400);
            const qint64 end = begin + random->bounded(600, 8 * 3600);
            row->addEvent(begin, end, QString(), TimelineSemantics::RelatedType::TimeEffort, 0, QString(), {});
            sum += end - begin;
            cursor = end;
            first = std::min(first, begin);
            last = std::max(last, end);
        }
        row->setSecondsSum(sum);
    }
    const qint64 rangeBegin = first - 86400;
    const qint64 rangeEnd = last + 86400;
    // The minimum length of a skip grows with the range but does not fall below 691200 seconds,
    // which is a sixteenth of 128 days. Only a range longer than that raises it.
    autoInsertTimelineSkips(rangeBegin, rangeEnd, std::max<qint64>(691200, (rangeEnd - rangeBegin) / 16));
    endAdd();
    // The skips are complete and the overview is set before setTimespan runs, as it checks its
    // bounds against both.
    setOverviewTimespan(rangeBegin, rangeEnd);
    setTimespan(rangeBegin, rangeEnd);
}
