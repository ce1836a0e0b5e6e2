/*
 * Picks a row's events for the viewport: setTimestamps() stores the bounds and makes Qt ask
 * filterAcceptsRow() again, which, like get(), reaches the typed events through events().
 */
#include "timelineeventfilter.h"

#include "framework/genericmodel.h"
#include "timelineevent.h"

TimelineEventFilter::TimelineEventFilter(bool specificTimeMode, QObject* parent)
    : QSortFilterProxyModel(parent)
    , m_specificTimeMode(specificTimeMode)
{
    setDynamicSortFilter(false);
}

void TimelineEventFilter::setTimestamps(qint64 min, qint64 max)
{
    if (min == m_minTimestamp && max == m_maxTimestamp)
        return;
    m_minTimestamp = min;
    m_maxTimestamp = max;
    invalidateFilter();
}

QObject* TimelineEventFilter::get(int index) const
{
    GenericModel<TimelineEvent>* model = events();
    if (!model)
        return nullptr;
    const QModelIndex source = mapToSource(this->index(index, 0));
    return source.isValid() ? model->item(source.row()) : nullptr;
}

bool TimelineEventFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    GenericModel<TimelineEvent>* model = events();
    const TimelineEvent* event = model ? model->item(sourceRow) : nullptr;
    if (!event)
        return false;
    const qint64 begin = event->beginTimestamp();
    const qint64 end = event->endTimestamp();
    // A bar from 100 to 200 fails for a viewport that starts at 200, because 200 > 200 is false.
    if (!m_specificTimeMode)
        return end > m_minTimestamp && begin < m_maxTimestamp;
    if (end == 0)
        return m_minTimestamp < begin && begin < m_maxTimestamp;
    if (begin == 0)
        return m_minTimestamp < end && end < m_maxTimestamp;
    return false;
}

GenericModel<TimelineEvent>* TimelineEventFilter::events() const
{
    // The first successful cast is kept for good, so the source model must not be replaced
    // afterwards; a failed cast is tried again on the next call.
    if (!m_events)
        m_events = dynamic_cast<GenericModel<TimelineEvent>*>(sourceModel());
    return m_events;
}
