#include "filteredcountrymodel.h"

#include "countrylistitem.h"
#include "framework/genericmodelbase.h"

FilteredCountryModel::FilteredCountryModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{
}

bool FilteredCountryModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    const auto* items = qobject_cast<const GenericModelBase*>(sourceModel());
    const auto* item = items ? qobject_cast<const CountryListItem*>(items->at(sourceRow)) : nullptr;
    if (!item)
        return false;
    // Every read translates anew, so a translation installed meanwhile is what is searched.
    return item->name().indexOf(m_filter, 0, Qt::CaseInsensitive) != -1;
}
