/*
 * Passes through a contiguous window of source rows, judged by row number alone. Moving either
 * bound runs the filter again over the source, and a minimum above the maximum lets nothing
 * through.
 */
#include "timelinerowfilter.h"

TimelineRowFilter::TimelineRowFilter(QObject* parent)
    : QSortFilterProxyModel(parent)
{
    setDynamicSortFilter(false);
}

void TimelineRowFilter::setMinRow(uint row)
{
    if (row == m_minRow)
        return;
    // Stored before invalidateFilter(), which calls filterAcceptsRow() with the new bound.
    m_minRow = row;
    invalidateFilter();
    Q_EMIT minRowChanged();
}

void TimelineRowFilter::setMaxRow(uint row)
{
    if (row == m_maxRow)
        return;
    m_maxRow = row;
    invalidateFilter();
    Q_EMIT maxRowChanged();
}

bool TimelineRowFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (!sourceModel() || sourceRow < 0 || sourceRow >= sourceModel()->rowCount(sourceParent))
        return false;
    // The cast is sound only after the negative check above.
    const uint row = static_cast<uint>(sourceRow);
    return m_minRow <= row && row <= m_maxRow;
}
