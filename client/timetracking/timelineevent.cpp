/*
 * Keeps the values given at construction and finds an event's row through the QObject parent, so
 * the parent passed in decides both its lifetime and its row.
 */
#include "timelineevent.h"

#include "timelinerow.h"

// Both timestamps stay 0, so isBar() is false and pointTimestamp() gives 0.
TimelineEvent::TimelineEvent(QObject* parent)
    : TimeDensityObject(parent)
{
}

TimelineEvent::TimelineEvent(QObject* parent, qint64 beginTimestamp, qint64 endTimestamp, const QString& relatedGuid,
                             TimelineSemantics::RelatedType relatedType, qint64 densityOffset,
                             const QString& description, const QStringList& tags)
    : TimeDensityObject(parent)
    , m_beginTimestamp(beginTimestamp)
    , m_endTimestamp(endTimestamp)
    , m_relatedGuid(relatedGuid)
    , m_relatedType(relatedType)
    , m_densityOffset(densityOffset)
    , m_description(description)
    , m_tags(tags)
{
}

TimelineRow* TimelineEvent::row() const
{
    return qobject_cast<TimelineRow*>(parent());
}
