#pragma once

#include "timedensityobject.h"

#include <QPair>
#include <QVector>

class TimelineSkip;

// Lays spans of time out in the two strips of the timeline, where every collapsed stretch (skip)
// takes 50 pixels and the seconds outside skips share the rest at the strip's scale.
//
// A placement pass walks a sequence of spans in time order; it moves through the skips once, so
// each skip adds its 50 pixels once per pass:
// - in the viewport, to the first span that overlaps it, or (when the spans before it lay inside
//   it) to the first span that starts where it ends; spans outside the viewport or wholly inside
//   a skip are hidden, and the others are clamped to the viewport;
// - in the overview, to every span it overlaps or touches.
//
// Holds the skips by reference: they must outlive the placement. GUI thread only.
class TimelinePlacement
{
public:
    // Begin and end, seconds since the epoch.
    using TimeRange = QPair<qint64, qint64>;

    // A skip's pixel width in both strips.
    static constexpr double SkipWidth = 50.0;

    explicit TimelinePlacement(const QVector<TimelineSkip*>& skips);

    // The viewport span, its pixels per second outside skips and its width (no span gets wider
    // than what is left of it).
    void setViewport(qint64 begin, qint64 end, double scale, double contentWidth);
    // The overview's begin and its pixels per second outside skips.
    void setOverview(qint64 begin, double scale);

    // One pass over objects; rangeOf(object) gives each one's TimeRange.
    template<class Object, class RangeOf>
    void placeInViewport(const QVector<Object*>& objects, RangeOf rangeOf) const
    {
        ViewportWalk walk;
        for (Object* object : objects) {
            TimeDensityObject::Values values = object->values();
            placeInViewport(values, rangeOf(object), walk);
            object->setValues(values);
        }
    }
    template<class Object, class RangeOf>
    void placeInOverview(const QVector<Object*>& objects, RangeOf rangeOf) const
    {
        OverviewWalk walk;
        for (Object* object : objects) {
            TimeDensityObject::Values values = object->values();
            placeInOverview(values, rangeOf(object), walk);
            object->setValues(values);
        }
    }

    // The viewport width of the span (begin, end) placed alone; 0 when it is not shown.
    double viewportWidth(qint64 begin, qint64 end) const;
    // The overview width of the span (begin, end) placed alone.
    double overviewWidth(qint64 begin, qint64 end) const;

private:
    struct ViewportWalk
    {
        int position = 0;
        // Skips count in time order, so the last one counted tells which ones are.
        int lastCounted = -1;
        bool previousInSkip = false;
        double x = 0;
    };
    struct OverviewWalk
    {
        int position = 0;
        double x = 0;
    };

    void placeInViewport(TimeDensityObject::Values& values, TimeRange range, ViewportWalk& walk) const;
    void placeInOverview(TimeDensityObject::Values& values, TimeRange range, OverviewWalk& walk) const;

    const QVector<TimelineSkip*>& m_skips;
    qint64 m_viewportBegin = 0;
    qint64 m_viewportEnd = 0;
    double m_viewportScale = 0;
    double m_contentWidth = 0;
    qint64 m_overviewBegin = 0;
    double m_overviewScale = 0;
};
