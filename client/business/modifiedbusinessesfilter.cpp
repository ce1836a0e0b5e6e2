/*
 * Lets through the rows whose OpenBusiness editor has unsaved changes; a source model of another
 * type, or none, passes no row.
 */
#include "modifiedbusinessesfilter.h"

#include "business/openbusiness.h"
#include "session/dirtyobject.h"
#include "framework/genericmodel.h"

bool ModifiedBusinessesFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    const auto* model = dynamic_cast<const GenericModel<OpenBusiness>*>(sourceModel());
    const OpenBusiness* editor = model ? model->item(sourceRow) : nullptr;
    return editor && editor->dirtyObject()->dirty();
}
