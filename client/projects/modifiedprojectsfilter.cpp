/*
 * Lets a source row through when its OpenProject editor is dirty; a source model of another type,
 * or a row without an editor, yields no rows.
 */
#include "modifiedprojectsfilter.h"

#include "session/dirtyobject.h"
#include "framework/genericmodel.h"
#include "projects/openproject.h"

ModifiedProjectsFilter::ModifiedProjectsFilter(QObject* parent)
    : QSortFilterProxyModel(parent)
{
}

bool ModifiedProjectsFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    const auto* model = dynamic_cast<const GenericModel<OpenProject>*>(sourceModel());
    const OpenProject* editor = model ? model->item(sourceRow) : nullptr;
    return editor && editor->dirtyObject()->dirty();
}
