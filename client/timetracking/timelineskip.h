#pragma once

#include "timedensityobject.h"

// A collapsed stretch of the timeline: a period in which no row has anything. The layout gives
// it 50 pixels in both strips, whatever its length.
class TimelineSkip : public TimeDensityObject
{
    Q_OBJECT
    /// Begin, seconds since the epoch.
    Q_PROPERTY(qint64 beginTimestamp READ beginTimestamp CONSTANT)
    /// End, seconds since the epoch.
    Q_PROPERTY(qint64 endTimestamp READ endTimestamp CONSTANT)

public:
    explicit TimelineSkip(QObject* parent = nullptr);
    TimelineSkip(QObject* parent, qint64 beginTimestamp, qint64 endTimestamp);

    qint64 beginTimestamp() const { return m_beginTimestamp; }
    qint64 endTimestamp() const { return m_endTimestamp; }

private:
    const qint64 m_beginTimestamp = 0;
    const qint64 m_endTimestamp = 0;
};
