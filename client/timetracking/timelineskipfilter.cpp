/*
 * Selects the skips that overlap a time window and hands them out by proxy row. The typed source
 * model is looked up during filtering and then shared with get().
 */
#include "timelineskipfilter.h"

#include "framework/genericmodel.h"
#include "timelineskip.h"

TimelineSkipFilter::TimelineSkipFilter(QObject* parent)
    : QSortFilterProxyModel(parent)
{
    setDynamicSortFilter(false);
}

void TimelineSkipFilter::setTimestamps(qint64 min, qint64 max)
{
    if (min == m_minTimestamp && max == m_maxTimestamp)
        return;
    m_minTimestamp = min;
    m_maxTimestamp = max;
    invalidateFilter();
}

QObject* TimelineSkipFilter::get(int index) const
{
    if (!m_skips)
        return nullptr;
    const QModelIndex source = mapToSource(this->index(index, 0));
    return source.isValid() ? m_skips->item(source.row()) : nullptr;
}

bool TimelineSkipFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    // The cast is repeated until it succeeds; get() relies on its result.
    if (!m_skips)
        m_skips = dynamic_cast<GenericModel<TimelineSkip>*>(sourceModel());
    const TimelineSkip* skip = m_skips ? m_skips->item(sourceRow) : nullptr;
    // Strict on both sides: a skip from 10 to 20 is left out of a window from 20 to 30.
    return skip && skip->endTimestamp() > m_minTimestamp && skip->beginTimestamp() < m_maxTimestamp;
}
