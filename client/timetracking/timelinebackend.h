#pragma once

#include "session/sessionobject.h"
#include "timelineevent.h"
#include "timelineplacement.h"

#include <QString>

class GenericModelBase;
class QSortFilterProxyModel;
class TimeDensityObject;
class TimelineRow;
class TimelineRowFilter;
class TimelineSkip;
class TimelineSkipFilter;
template<class T>
class GenericModel;

// The model behind the timeline view: rows of bars and points, the collapsed stretches (skips)
// in which no row has anything, the unit scales (hours to years), the "now" marker, and two spans
// of time: the overview (all loaded time, a strip at the bottom) and the viewport (the part drawn
// large, which the user pans and zooms).
//
// A filler loads one fill: beginAdd(), addRow() and the rows' addEvent(), autoInsertTimelineSkips()
// over the loaded range, endAdd(), then setOverviewTimespan() before setTimespan() (the viewport is
// clamped into the overview). The view lays every element out with refreshTimeDensity() on each
// timespanSet() and converts between timestamps and pixels through the backend.
//
// Timestamps are seconds since the epoch; days, weeks, months and years follow local time, hours
// whole UTC hours. Invalid input is ignored, nothing is reported. GUI thread only.
class TimelineBackend : public SessionObject
{
    Q_OBJECT
    /// Begin of the viewport span.
    Q_PROPERTY(qint64 beginTimestamp READ beginTimestamp NOTIFY beginTimestampChanged)
    /// End of the viewport span.
    Q_PROPERTY(qint64 endTimestamp READ endTimestamp NOTIFY endTimestampChanged)
    /// endTimestamp - beginTimestamp.
    Q_PROPERTY(qint64 seconds READ seconds)
    /// The rows, those with the most time first.
    Q_PROPERTY(GenericModelBase* timelineRows READ timelineRows CONSTANT)
    /// The rows between the view's minRow and maxRow.
    Q_PROPERTY(QSortFilterProxyModel* filteredTimelineRows READ filteredTimelineRows CONSTANT)
    /// The skips in time order.
    Q_PROPERTY(GenericModelBase* timelineSkips READ timelineSkips CONSTANT)
    /// The skips that overlap the viewport.
    Q_PROPERTY(QSortFilterProxyModel* filteredTimelineSkips READ filteredTimelineSkips CONSTANT)
    /// One laid-out object per unit of each scale.
    Q_PROPERTY(GenericModelBase* hoursModel READ hoursModel CONSTANT)
    Q_PROPERTY(GenericModelBase* daysModel READ daysModel CONSTANT)
    Q_PROPERTY(GenericModelBase* weeksModel READ weeksModel CONSTANT)
    Q_PROPERTY(GenericModelBase* monthsModel READ monthsModel CONSTANT)
    Q_PROPERTY(GenericModelBase* quartersModel READ quartersModel CONSTANT)
    Q_PROPERTY(GenericModelBase* yearsModel READ yearsModel CONSTANT)
    /// The last applied viewport change moved the begin to an earlier time.
    Q_PROPERTY(bool timeMovedLeft READ timeMovedLeft NOTIFY timeMovedLeftChanged)
    /// overviewEndTime - overviewBeginTime.
    Q_PROPERTY(qint64 overviewSeconds READ overviewSeconds)
    Q_PROPERTY(qint64 overviewBeginTime READ overviewBeginTime NOTIFY overviewTimeChanged)
    Q_PROPERTY(qint64 overviewEndTime READ overviewEndTime NOTIFY overviewTimeChanged)
    /// The current time, laid out like a span (contentX, overviewX, hidden).
    Q_PROPERTY(TimeDensityObject* now READ now CONSTANT)

public:
    using TimeRange = TimelinePlacement::TimeRange;

    explicit TimelineBackend(QObject* parent = nullptr);

    qint64 beginTimestamp() const { return m_beginTimestamp; }
    qint64 endTimestamp() const { return m_endTimestamp; }
    qint64 seconds() const { return m_endTimestamp - m_beginTimestamp; }
    GenericModelBase* timelineRows() const;
    QSortFilterProxyModel* filteredTimelineRows() const;
    GenericModelBase* timelineSkips() const;
    QSortFilterProxyModel* filteredTimelineSkips() const;
    GenericModelBase* hoursModel() const;
    GenericModelBase* daysModel() const;
    GenericModelBase* weeksModel() const;
    GenericModelBase* monthsModel() const;
    GenericModelBase* quartersModel() const;
    GenericModelBase* yearsModel() const;
    bool timeMovedLeft() const { return m_timeMovedLeft; }
    qint64 overviewSeconds() const { return m_overviewEndTime - m_overviewBeginTime; }
    qint64 overviewBeginTime() const { return m_overviewBeginTime; }
    qint64 overviewEndTime() const { return m_overviewEndTime; }
    TimeDensityObject* now() const { return m_now; }

    // ---- Filling ----

    // Starts a fill: the rows and skips of the last fill go (later, so views still bound to them
    // read no dangling pointers) and the models stay in reset until endAdd().
    void beginAdd();
    // A new row with the backend's session, listed without a model notice.
    TimelineRow* addRow();
    // A new skip, listed without a model notice; skips must be added in time order.
    TimelineSkip* addSkip(qint64 begin, qint64 end);
    // Sorts every row's events by time and adds a skip wherever every row's bars and every row's
    // points leave a gap longer than minSkipSeconds inside [rangeBegin, rangeEnd], shrunk by
    // minSkipSeconds / 8 at each end. Gaps of two rows that only touch give a skip of length 0.
    void autoInsertTimelineSkips(qint64 rangeBegin, qint64 rangeEnd, qint64 minSkipSeconds);
    // Ends the fill: rows with more seconds first (rows without any time last, in fill order).
    void endAdd();
    // Empties every model; both spans become (1, 2).
    void clear();

    // ---- Spans ----

    // Signals only a change; leaves the viewport alone, so set it first when both change.
    Q_INVOKABLE void setOverviewTimespan(qint64 min, qint64 max);
    // Moves the viewport. Ignored for a 0 bound, a reversed or unchanged span, or a change under
    // 5 s. A bound inside a skip moves out of it (a begin to 5 s after it, an end to 5 s before
    // it; a span wholly inside one skip becomes the 5 s before it); then both are clamped into
    // the overview.
    Q_INVOKABLE void setTimespan(qint64 min, qint64 max);
    // Hands the viewport to the filters again and emits timespanSet(), after a resize.
    Q_INVOKABLE void refreshTimespan();

    // ---- Layout and coordinates ----

    // Lays out the unit scales, skips, bars and now for a viewport and overview of these widths.
    // Nothing happens for an empty viewport or a content wider than the overview. With more skips
    // in a strip than its width holds at 50 pixels each, the strips are laid out linearly.
    Q_INVOKABLE void refreshTimeDensity(double contentWidth, double overviewWidth);
    // Pixels from the strip's left edge, and back. After a layout with skips the widths are the
    // layout's own and the argument is not used; 0 (or the span's begin) while spans are unset.
    Q_INVOKABLE double viewportXCoordinateFromTimestamp(qint64 timestamp, double viewportWidth) const;
    Q_INVOKABLE double overviewXCoordinateFromTimestamp(qint64 timestamp, double overviewWidth) const;
    Q_INVOKABLE qint64 timestampFromViewportCoordinate(double x, double viewportWidth) const;
    Q_INVOKABLE qint64 timestampFromOverviewCoordinate(double x, double overviewWidth) const;
    // The viewport between two overview positions; nothing before the overview is set.
    Q_INVOKABLE void setTimespanFromOverviewCoordinates(double xLeft, double xRight, double overviewWidth);

    // ---- Skips and neighbours ----

    // Inside a skip, both ends included.
    Q_INVOKABLE bool isTimestampWithinSkip(qint64 timestamp) const;
    // The bar just before (after) event in its row, when that bar overlaps the viewport; null
    // otherwise, also for the first (last) bar of a row.
    Q_INVOKABLE TimelineEvent* leftEvent(TimelineEvent* event) const;
    Q_INVOKABLE TimelineEvent* rightEvent(TimelineEvent* event) const;
    // In the first row of that user: the last bar in the viewport ending at or before timestamp,
    // and the first beginning at or after it; null when there is none.
    Q_INVOKABLE TimelineEvent* leftEvent(qint64 timestamp, const QString& userGuid) const;
    Q_INVOKABLE TimelineEvent* rightEvent(qint64 timestamp, const QString& userGuid) const;

    // ---- Scale texts and calendar arithmetic, in local time ----

    // "d. MMM" in the system locale.
    Q_INVOKABLE QString timestampToDay(qint64 timestamp) const;
    // 1 (Monday) to 7 (Sunday).
    Q_INVOKABLE int timestampToDayOfWeek(qint64 timestamp) const;
    // The hour without padding.
    Q_INVOKABLE QString timestampToHour(qint64 timestamp) const;
    // "KW 7": the calendar week's abbreviation and the ISO week number.
    Q_INVOKABLE QString timestampToWeek(qint64 timestamp) const;
    // "MMMM yyyy" in the system locale.
    Q_INVOKABLE QString timestampToMonth(qint64 timestamp) const;
    // 1 to 4.
    Q_INVOKABLE int timestampToQuarter(qint64 timestamp) const;
    Q_INVOKABLE int timestampToYear(qint64 timestamp) const;
    // ISO week number.
    Q_INVOKABLE int weekNumber(qint64 timestamp) const;
    // 1 to 12.
    Q_INVOKABLE int monthNumber(qint64 timestamp) const;
    // Days from 1 January 1900 to the timestamp's date.
    Q_INVOKABLE qint64 daysSinceBeginning(qint64 timestamp) const;
    Q_INVOKABLE qint64 secondsDistance(qint64 begin, qint64 end) const;
    Q_INVOKABLE qint64 secondsUntilNextHour(qint64 timestamp) const;
    // Seconds to the start of the n-th following unit.
    Q_INVOKABLE qint64 secondsUntilHours(qint64 timestamp, int n) const;
    Q_INVOKABLE qint64 secondsUntilDays(qint64 timestamp, int n) const;
    Q_INVOKABLE qint64 secondsUntilWeeks(qint64 timestamp, int n) const;
    Q_INVOKABLE qint64 secondsUntilMonths(qint64 timestamp, int n) const;
    Q_INVOKABLE qint64 secondsUntilQuarters(qint64 timestamp, int n) const;
    Q_INVOKABLE qint64 secondsUntilYears(qint64 timestamp, int n) const;
    // Local midnight of the day, of the week's Monday and of the month's first day.
    Q_INVOKABLE qint64 beginOfDay(qint64 timestamp) const;
    Q_INVOKABLE qint64 beginOfWeek(qint64 timestamp) const;
    Q_INVOKABLE qint64 beginOfMonth(qint64 timestamp) const;
    // The current instant (not midnight), and the same local time one day later.
    Q_INVOKABLE qint64 currentDayBegin() const;
    Q_INVOKABLE qint64 currentDayEnd() const;
    // "ddd MMM d H:m:s", for log lines.
    Q_INVOKABLE QString timestampToDebug(qint64 timestamp) const;
    // The timestamp with its local seconds dropped.
    Q_INVOKABLE qint64 trimTrimestampToMinutes(qint64 timestamp) const;

    // A development aid for the view: ten rows of 100 random bars.
    Q_INVOKABLE void initDummyTestData();

Q_SIGNALS:
    void timespanSet();
    void timeMovedLeftChanged();
    void beginTimestampChanged();
    void endTimestampChanged();
    void overviewTimeChanged();
    // Fillers tell the view to drop its drawn overview; the backend never emits it itself.
    void clearOverviewCache();

protected Q_SLOTS:
    void onSessionChanged() override;

private:
    // The overview strip as last laid out; a layout lays it out again only when it differs.
    struct OverviewCache
    {
        qint64 begin = 0;
        qint64 end = 0;
        double width = 0;
        bool withSkips = false;
    };
    // Skips overlapping a strip, and the pixels their seconds would take at a linear scale.
    struct SkipShare
    {
        int count = 0;
        double pixels = 0;
    };

    SkipShare skipShare(qint64 begin, qint64 end, double scale) const;
    void resizeUnitModels(double overviewWidth);
    void layOutLinearly(double overviewWidth, qint64 now);
    void layOutWithSkips(double overviewWidth, qint64 now);
    void layOutYearsAndQuarters();
    void layOutOverviewLinearly(double overviewWidth, qint64 now);
    void layOutOverviewWithSkips(double overviewWidth, qint64 now);
    // Whether the overview must be laid out again; records the new state when it must.
    bool takeOverviewChange(double overviewWidth, bool withSkips);
    // The rows the row filter passes, clamped to the row list.
    QVector<TimelineRow*> rowsInView() const;
    TimelinePlacement placement() const;
    bool isBarInViewport(const TimelineEvent* bar) const;
    void applyTimespanToFilters();
    TimelineRow* firstRowOfUser(const QString& userGuid) const;

    GenericModel<TimelineRow>* m_rows;
    TimelineRowFilter* m_rowFilter;
    GenericModel<TimelineSkip>* m_skips;
    TimelineSkipFilter* m_skipFilter;
    GenericModel<TimeDensityObject>* m_hours;
    GenericModel<TimeDensityObject>* m_days;
    GenericModel<TimeDensityObject>* m_weeks;
    GenericModel<TimeDensityObject>* m_months;
    GenericModel<TimeDensityObject>* m_quarters;
    GenericModel<TimeDensityObject>* m_years;
    TimeDensityObject* m_now;

    qint64 m_beginTimestamp = 0;
    qint64 m_endTimestamp = 0;
    qint64 m_overviewBeginTime = 0;
    qint64 m_overviewEndTime = 0;
    bool m_timeMovedLeft = false;

    double m_viewportScale = 0;
    double m_overviewScale = 0;
    double m_contentWidth = 0;
    bool m_hoursLaidOut = false;
    // The last layout placed the strips around skips; the coordinates follow it.
    bool m_laidOutWithSkips = false;
    OverviewCache m_overviewCache;
};
