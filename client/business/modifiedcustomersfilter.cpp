/*
 * Lets through the rows whose OpenCustomer editor has unsaved changes; a source model of another
 * type, or none, passes no row.
 */
#include "modifiedcustomersfilter.h"

#include "business/opencustomer.h"
#include "session/dirtyobject.h"
#include "framework/genericmodel.h"

bool ModifiedCustomersFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    const auto* model = dynamic_cast<const GenericModel<OpenCustomer>*>(sourceModel());
    const OpenCustomer* editor = model ? model->item(sourceRow) : nullptr;
    return editor && editor->dirtyObject()->dirty();
}
