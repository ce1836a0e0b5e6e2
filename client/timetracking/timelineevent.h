#pragma once

#include "timedensityobject.h"
#include "timelinesemantics.h"

#include <QString>
#include <QStringList>

class TimelineRow;

// One thing on a timeline row, fixed at construction: a bar (both timestamps set, for example a
// time effort) or a point (one timestamp 0: an estimated start has only a begin, a due date only
// an end). Timestamps are seconds since the epoch; 0 means "none".
class TimelineEvent : public TimeDensityObject
{
    Q_OBJECT
    Q_PROPERTY(qint64 beginTimestamp READ beginTimestamp CONSTANT)
    Q_PROPERTY(qint64 endTimestamp READ endTimestamp CONSTANT)
    /// endTimestamp - beginTimestamp; negative when the event was made with its end first.
    Q_PROPERTY(qint64 seconds READ seconds CONSTANT)
    /// The guid of the object behind the event (of a time effort: the effort's guid).
    Q_PROPERTY(QString relatedGuid READ relatedGuid CONSTANT)
    /// The event's text (of a time effort: its annotation).
    Q_PROPERTY(QString description READ description CONSTANT)
    Q_PROPERTY(TimelineSemantics::RelatedType relatedType READ relatedType CONSTANT)
    /// The lane inside the row, 0 at the top; the view draws the event that many row heights down.
    Q_PROPERTY(qint64 densityOffset READ densityOffset CONSTANT)
    /// The event itself, for delegates that hand it on.
    Q_PROPERTY(TimelineEvent* object READ object CONSTANT)
    /// Tag names (of a time effort: its one tag name, possibly empty).
    Q_PROPERTY(QStringList tags READ tags CONSTANT)

public:
    explicit TimelineEvent(QObject* parent = nullptr);
    TimelineEvent(QObject* parent, qint64 beginTimestamp, qint64 endTimestamp, const QString& relatedGuid,
                  TimelineSemantics::RelatedType relatedType, qint64 densityOffset, const QString& description,
                  const QStringList& tags);

    qint64 beginTimestamp() const { return m_beginTimestamp; }
    qint64 endTimestamp() const { return m_endTimestamp; }
    qint64 seconds() const { return m_endTimestamp - m_beginTimestamp; }
    QString relatedGuid() const { return m_relatedGuid; }
    QString description() const { return m_description; }
    TimelineSemantics::RelatedType relatedType() const { return m_relatedType; }
    qint64 densityOffset() const { return m_densityOffset; }
    TimelineEvent* object() { return this; }
    QStringList tags() const { return m_tags; }

    // Both timestamps set.
    bool isBar() const { return m_beginTimestamp != 0 && m_endTimestamp != 0; }
    // The one timestamp of a point: its begin, or its end when it has no begin.
    qint64 pointTimestamp() const { return m_beginTimestamp != 0 ? m_beginTimestamp : m_endTimestamp; }

    // The row the event belongs to (its parent); null when the parent is no row.
    Q_INVOKABLE TimelineRow* row() const;

    // Whether the event overlaps the open span (min, max): a bar that only touches it does not.
    bool isWithin(qint64 min, qint64 max) const { return min < m_endTimestamp && m_beginTimestamp < max; }

private:
    const qint64 m_beginTimestamp = 0;
    const qint64 m_endTimestamp = 0;
    const QString m_relatedGuid;
    const TimelineSemantics::RelatedType m_relatedType = TimelineSemantics::RelatedType::None;
    const qint64 m_densityOffset = 0;
    const QString m_description;
    const QStringList m_tags;
};
