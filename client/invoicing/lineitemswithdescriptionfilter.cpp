/*
 * Accepts a row only when the source model yields a LineItem with a non-empty description; other
 * source models show no rows.
 */
#include "lineitemswithdescriptionfilter.h"

#include "framework/genericmodel.h"
#include "invoicing/lineitem.h"

bool LineItemsWithDescriptionFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    const auto* model = dynamic_cast<const GenericModel<LineItem>*>(sourceModel());
    const LineItem* line = model ? model->item(sourceRow) : nullptr;
    return line && !line->description().isEmpty();
}
