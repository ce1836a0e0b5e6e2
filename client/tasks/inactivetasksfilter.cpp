/*
 * Keeps the source rows that have an item whose task is not active.
 */
#include "inactivetasksfilter.h"

#include "framework/genericmodel.h"
#include "session/tasklistdataitem.h"

InactiveTasksFilter::InactiveTasksFilter(QObject* parent)
    : QSortFilterProxyModel(parent)
{
}

bool InactiveTasksFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    const auto* model = dynamic_cast<const GenericModel<TaskListDataItem>*>(sourceModel());
    const TaskListDataItem* item = model ? model->item(sourceRow) : nullptr;
    // A null item hides its row instead of passing as inactive.
    return item && !item->active();
}
