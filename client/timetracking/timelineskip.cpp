/*
 * Constructs skips; both timestamps are const, so a changed stretch needs a new object.
 */
#include "timelineskip.h"

TimelineSkip::TimelineSkip(QObject* parent)
    : TimeDensityObject(parent)
{
}

TimelineSkip::TimelineSkip(QObject* parent, qint64 beginTimestamp, qint64 endTimestamp)
    : TimeDensityObject(parent)
    , m_beginTimestamp(beginTimestamp)
    , m_endTimestamp(endTimestamp)
{
}
