/*
 * Holds one timeline row's events in two separate lists, bars and points, each behind its own
 * viewport filter. addEvent() picks the list from the event itself and appends to the bulk
 * storage, so views learn of the additions only through a reset around them. The remaining setters
 * store display values and signal changes.
 */
#include "timelinerow.h"

#include "framework/genericmodel.h"
#include "timelineevent.h"
#include "timelineeventfilter.h"
#include "session/userlistdataitem.h"

TimelineRow::TimelineRow(QObject* parent)
    : SessionObject(parent)
    , m_bars(new GenericModel<TimelineEvent>(this))
    , m_barFilter(new TimelineEventFilter(false, this))
    , m_points(new GenericModel<TimelineEvent>(this))
    , m_pointFilter(new TimelineEventFilter(true, this))
    , m_user(new UserListDataItem(this))
{
    busyObject()->setObjectName(QStringLiteral("TimelineRow"));
    // The filters stay attached to the same two lists for good; a fill changes the contents of the
    // lists, not the source models.
    m_barFilter->setSourceModel(m_bars);
    m_pointFilter->setSourceModel(m_points);
}

GenericModelBase* TimelineRow::timelineEvents() const
{
    return m_bars;
}

QSortFilterProxyModel* TimelineRow::filteredTimelineEvents() const
{
    return m_barFilter;
}

GenericModelBase* TimelineRow::specificTimeEvents() const
{
    return m_points;
}

QSortFilterProxyModel* TimelineRow::filteredSpecificTimeEvents() const
{
    return m_pointFilter;
}

void TimelineRow::setDescription(const QString& description)
{
    if (description == m_description)
        return;
    m_description = description;
    Q_EMIT descriptionChanged();
}

void TimelineRow::setMaxEventDensity(int density)
{
    // Clamped before the cast, because a negative density would wrap to a huge unsigned lane
    // count: -1 would become 4294967295 with a 32-bit uint.
    const uint value = static_cast<uint>(qMax(density, 0));
    if (value == m_maxEventDensity)
        return;
    m_maxEventDensity = value;
    Q_EMIT maxEventDensityChanged();
}

void TimelineRow::setSecondsSum(qint64 seconds)
{
    if (seconds == m_secondsSum)
        return;
    m_secondsSum = seconds;
    Q_EMIT secondsSumChanged();
}

void TimelineRow::setIconSource(const QString& source)
{
    if (source == m_iconSource)
        return;
    m_iconSource = source;
    Q_EMIT iconSourceChanged();
}

TimelineEvent* TimelineRow::addEvent(qint64 begin, qint64 end, const QString& relatedGuid,
                                     TimelineSemantics::RelatedType relatedType, int densityOffset,
                                     const QString& description, const QStringList& tags)
{
    auto* event = new TimelineEvent(this, begin, end, relatedGuid, relatedType, densityOffset, description, tags);
    (event->isBar() ? m_bars : m_points)->bulkItems().append(event);
    return event;
}

void TimelineRow::beginAdd()
{
    // Both lists are opened, since addEvent() decides for each event which one it goes to. Each
    // call needs a matching endAdd().
    m_bars->beginBulkReset();
    m_points->beginBulkReset();
}

void TimelineRow::endAdd()
{
    m_bars->endBulkReset();
    m_points->endBulkReset();
}
