/*
 * Keeps a source row only when its action's value is one of the two enabled states, complete or
 * incomplete.
 */
#include "enabledactionsfilter.h"

#include "framework/genericmodel.h"
#include "tasks/actionobject.h"

EnabledActionsFilter::EnabledActionsFilter(QObject* parent)
    : QSortFilterProxyModel(parent)
{
}

bool EnabledActionsFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    const auto* model = dynamic_cast<const GenericModel<ActionObject>*>(sourceModel());
    const ActionObject* action = model ? model->item(sourceRow) : nullptr;
    // A source model of another type makes the cast null, which hides the row.
    if (!action)
        return false;
    return action->value() == ActionObjectSemantics::EnabledIncomplete
           || action->value() == ActionObjectSemantics::EnabledComplete;
}
