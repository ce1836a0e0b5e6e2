#pragma once

#include <QObject>

// One span of time laid out in the two strips of the timeline: the viewport (the span drawn large,
// also called content) and the overview (all loaded time). Only the timeline backend's layout
// writes the values; the view re-reads them after the backend's timespanSet(), so they carry no
// change signals. Pixels count from the strip's left edge, timestamps are seconds since the epoch.
//
// GUI thread only.
class TimeDensityObject : public QObject
{
    Q_OBJECT
    /// Width in viewport pixels.
    Q_PROPERTY(double contentWidth READ contentWidth)
    /// Left edge in viewport pixels.
    Q_PROPERTY(double contentX READ contentX)
    /// Width in overview pixels.
    Q_PROPERTY(double overviewWidth READ overviewWidth)
    /// Left edge in overview pixels.
    Q_PROPERTY(double overviewX READ overviewX)
    /// Begin of the part of the span inside the viewport.
    Q_PROPERTY(qint64 trimmedBeginTimestamp READ trimmedBeginTimestamp)
    /// End of the part of the span inside the viewport.
    Q_PROPERTY(qint64 trimmedEndTimestamp READ trimmedEndTimestamp)
    /// Not drawn in the viewport: outside it, or wholly inside a collapsed stretch.
    Q_PROPERTY(bool hidden READ hidden)

public:
    // The laid-out values as one record, so a copy carries all of them.
    struct Values
    {
        double contentWidth = 0;
        double contentX = 0;
        double overviewWidth = 0;
        double overviewX = 0;
        qint64 trimmedBeginTimestamp = 0;
        qint64 trimmedEndTimestamp = 0;
        bool hidden = false;
    };

    explicit TimeDensityObject(QObject* parent = nullptr);
    // A copy of other's laid-out values under another parent.
    TimeDensityObject(const TimeDensityObject& other, QObject* parent);

    double contentWidth() const { return m_values.contentWidth; }
    double contentX() const { return m_values.contentX; }
    double overviewWidth() const { return m_values.overviewWidth; }
    double overviewX() const { return m_values.overviewX; }
    qint64 trimmedBeginTimestamp() const { return m_values.trimmedBeginTimestamp; }
    qint64 trimmedEndTimestamp() const { return m_values.trimmedEndTimestamp; }
    bool hidden() const { return m_values.hidden; }

    const Values& values() const { return m_values; }
    void setValues(const Values& values) { m_values = values; }

    // The layout's writers.
    void setContentWidth(double width) { m_values.contentWidth = width; }
    void setContentX(double x) { m_values.contentX = x; }
    void setOverviewWidth(double width) { m_values.overviewWidth = width; }
    void setOverviewX(double x) { m_values.overviewX = x; }
    void setTrimmedRange(qint64 begin, qint64 end)
    {
        m_values.trimmedBeginTimestamp = begin;
        m_values.trimmedEndTimestamp = end;
    }
    void setHidden(bool hidden) { m_values.hidden = hidden; }

private:
    Values m_values;
};
