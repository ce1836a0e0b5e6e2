/*
 * Filters a list of task editors by asking each row's editor for its dirty state.
 */
#include "modifiedtasksfilter.h"

#include "session/dirtyobject.h"
#include "framework/genericmodel.h"
#include "tasks/opentask.h"

ModifiedTasksFilter::ModifiedTasksFilter(QObject* parent)
    : QSortFilterProxyModel(parent)
{
}

bool ModifiedTasksFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    // A missing source model or one of another type casts to null, so no row passes.
    const auto* model = dynamic_cast<const GenericModel<OpenTask>*>(sourceModel());
    const OpenTask* editor = model ? model->item(sourceRow) : nullptr;
    return editor && editor->dirtyObject()->dirty();
}
