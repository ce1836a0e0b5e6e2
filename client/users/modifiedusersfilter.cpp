/*
 * Narrows an OpenUser list to rows whose editor is dirty. Each decision reads the editor object
 * itself, so a changed dirty state shows up here only after invalidate().
 */
#include "modifiedusersfilter.h"

#include "session/dirtyobject.h"
#include "framework/genericmodel.h"
#include "users/openuser.h"

ModifiedUsersFilter::ModifiedUsersFilter(QObject* parent)
    : QSortFilterProxyModel(parent)
{
}

bool ModifiedUsersFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    const auto* model = dynamic_cast<const GenericModel<OpenUser>*>(sourceModel());
    // A source of another type, or a row outside the model, is rejected.
    if (!model || sourceRow < 0 || sourceRow >= model->rowCount())
        return false;
    const OpenUser* editor = model->item(sourceRow);
    return editor && editor->dirtyObject()->dirty();
}
