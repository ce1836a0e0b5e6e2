/*
 * Accepts a source row when its editor exists and is dirty; without a GenericModel of OpenInvoice
 * as source, every row is rejected.
 */
#include "modifiedinvoicesfilter.h"

#include "session/dirtyobject.h"
#include "framework/genericmodel.h"
#include "invoicing/openinvoice.h"

bool ModifiedInvoicesFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    const auto* model = dynamic_cast<const GenericModel<OpenInvoice>*>(sourceModel());
    const OpenInvoice* editor = model ? model->item(sourceRow) : nullptr;
    return editor && editor->dirtyObject()->dirty();
}
