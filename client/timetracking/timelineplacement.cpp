/*
 * Turns spans of seconds into pixel positions and widths for the viewport and the overview. The
 * two setters store bounds and scales first; a placement then starts from the raw length of a
 * span, takes out the seconds that lie in skips and puts SkipWidth in their place. The walk handed
 * from span to span holds the current skip and the next free x, so the skips must be sorted and
 * disjoint and the spans must come in time order.
 */
#include "timelineplacement.h"

#include "timelineskip.h"

#include <algorithm>

TimelinePlacement::TimelinePlacement(const QVector<TimelineSkip*>& skips)
    : m_skips(skips)
{
}

void TimelinePlacement::setViewport(qint64 begin, qint64 end, double scale, double contentWidth)
{
    m_viewportBegin = begin;
    m_viewportEnd = end;
    m_viewportScale = scale;
    m_contentWidth = contentWidth;
}

void TimelinePlacement::setOverview(qint64 begin, double scale)
{
    m_overviewBegin = begin;
    m_overviewScale = scale;
}

double TimelinePlacement::viewportWidth(qint64 begin, qint64 end) const
{
    TimeDensityObject::Values values;
    ViewportWalk walk;
    placeInViewport(values, { begin, end }, walk);
    // A hidden span returns before contentWidth is written, so the flag has to be checked first.
    return values.hidden ? 0.0 : values.contentWidth;
}

double TimelinePlacement::overviewWidth(qint64 begin, qint64 end) const
{
    TimeDensityObject::Values values;
    OverviewWalk walk;
    placeInOverview(values, { begin, end }, walk);
    return values.overviewWidth;
}

void TimelinePlacement::placeInViewport(TimeDensityObject::Values& values, TimeRange range, ViewportWalk& walk) const
{
    qint64 begin = range.first;
    qint64 end = range.second;
    if (!(m_viewportBegin < end && begin < m_viewportEnd)) {
        values.hidden = true;
        return;
    }
    begin = std::max(begin, m_viewportBegin);
    end = std::min(end, m_viewportEnd);
    values.hidden = false;
    // Raw width, corrected skip by skip below: 100 s at scale 2 with a 40 s skip inside gives 200
    // - 80 + 50 = 170 pixels.
    double width = (end - begin) * m_viewportScale;

    const auto count = [&](int skip) {
        if (skip > walk.lastCounted) {
            walk.lastCounted = skip;
            width += SkipWidth;
        }
    };
    while (walk.position < m_skips.size()) {
        const TimelineSkip* skip = m_skips.at(walk.position);
        qint64 skipBegin = skip->beginTimestamp();
        qint64 skipEnd = skip->endTimestamp();
        // The position stays on this skip, because the next span may lie in it too or start where
        // it ends.
        if (skipBegin <= begin && end <= skipEnd) {
            values.hidden = true;
            walk.previousInSkip = true;
            break;
        }
        // A skip that ends exactly at begin is not passed over, since the touching case below may
        // still have to count it.
        if (skipEnd < begin) {
            ++walk.position;
            continue;
        }
        skipBegin = std::max(skipBegin, begin);
        if (end < skipEnd) {
            skipEnd = end;
            if (end < skipBegin)
                break;
        }
        if (skipEnd - skipBegin <= 0) {
            // A skip that only touches the span belongs to it only right after spans inside it.
            if (walk.previousInSkip)
                count(walk.position);
        } else {
            width -= (skipEnd - skipBegin) * m_viewportScale;
            count(walk.position);
        }
        walk.previousInSkip = false;
        // This skip reaches the end of the span, so it stays current for the next one; lastCounted
        // keeps its pixels from being added twice.
        if (end <= skipEnd)
            break;
        ++walk.position;
    }

    if (values.hidden)
        return;
    values.contentWidth = std::min(width, m_contentWidth - walk.x);
    values.contentX = walk.x;
    values.trimmedBeginTimestamp = begin;
    values.trimmedEndTimestamp = end;
    walk.x += values.contentWidth;
}

void TimelinePlacement::placeInOverview(TimeDensityObject::Values& values, TimeRange range, OverviewWalk& walk) const
{
    const qint64 begin = range.first;
    const qint64 end = range.second;
    double width = (end - begin) * m_overviewScale;
    for (; walk.position < m_skips.size(); ++walk.position) {
        const TimelineSkip* skip = m_skips.at(walk.position);
        const qint64 skipEnd = skip->endTimestamp();
        if (skipEnd < begin)
            continue;
        const qint64 skipBegin = std::max(skip->beginTimestamp(), begin);
        // A skip that runs past the span replaces only the overlapped part: 0 to 100 at scale 1
        // with a skip from 50 to 200 is 100 - 50 + 50 = 100 wide.
        if (end < skipEnd) {
            if (skipBegin <= end)
                width = width - (end - skipBegin) * m_overviewScale + SkipWidth;
            break;
        }
        width = width - (skipEnd - skipBegin) * m_overviewScale + SkipWidth;
        if (end <= skipEnd)
            break;
    }
    values.overviewWidth = width;
    values.overviewX = walk.x;
    walk.x += width;
}
