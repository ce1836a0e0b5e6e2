#pragma once

#include <QDateTime>
#include <QString>

#include <limits>

class DateTimeEvent;
class TimeEffortBackend;
class TimelineBackend;
class TimelineRow;

// The steps every filler of a timeline shares (the activity page and the task and project
// editors): one row per person who booked time, the range of what was added, and the close of a
// fill, which collapses empty stretches, sets the overview to the loaded range and keeps the
// viewport inside it.
class TimelineFill
{
public:
    // The earliest and latest second of everything added; empty until something is.
    struct Range
    {
        qint64 earliest = std::numeric_limits<qint64>::max();
        qint64 latest = std::numeric_limits<qint64>::min();

        bool isEmpty() const { return earliest > latest; }
        void widen(qint64 begin, qint64 end);
    };

    // "01 h 02 m 05 s": whole hours (at least two digits), minutes and seconds.
    static QString sumCaption(qint64 seconds);

    // One row per creator of the backend's efforts, in ascending guid order (none for an empty
    // guid): each effort a bar up to its finish (now while it runs), the row's sum and caption.
    // tasksOnly leaves out efforts not booked on a task; lanePerTask gives each task its own
    // lane, the lanes ordered by the task's first effort. Running sums count no effort below 0.
    static void addEffortRows(TimelineBackend* target, const TimeEffortBackend& efforts, const QDateTime& now,
                              bool tasksOnly, bool lanePerTask, Range& range);

    // Ends the fill: the loaded range is range widened by a day on each side, or, with nothing
    // added, three days around today; stretches of max(8 days, range / 16) collapse. When the
    // range changed, it becomes the overview; a viewport edge the user moved in stays where it is
    // (when inside), one at the old overview's edge follows the new one; with
    // openOnToday, a viewport that then shows now becomes today. An unchanged range only
    // refreshes the viewport.
    static void finish(TimelineBackend* target, const Range& range, const QDateTime& now, bool openOnToday);
    // The planned start and due date as point events of the schedule row, where set.
    static void addPlanPoints(TimelineRow* row, Range& range, const DateTimeEvent* start, const DateTimeEvent* due);
};
