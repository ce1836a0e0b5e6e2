/*
 * Both the filter test and the sort order go through nameAt, which turns a source row into its
 * translated name, so what is searched and what is sorted is the same text.
 */
#include "filteredcountrymodel.h"

#include "countrylistitem.h"
#include "framework/genericmodelbase.h"

FilteredCountryModel::FilteredCountryModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{
}

QString FilteredCountryModel::nameAt(int sourceRow) const
{
    const auto* items = qobject_cast<const GenericModelBase*>(sourceModel());
    const auto* item = items ? qobject_cast<const CountryListItem*>(items->at(sourceRow)) : nullptr;
    // Every read translates anew, so a translation installed meanwhile is what is searched.
    return item ? item->name() : QString();
}

bool FilteredCountryModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    const QString name = nameAt(sourceRow);
    // An empty filter is found at position 0 and passes, so rows without a name need their own
    // test.
    return !name.isEmpty() && name.indexOf(m_filter, 0, Qt::CaseInsensitive) != -1;
}

bool FilteredCountryModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    return m_collator.compare(nameAt(left.row()), nameAt(right.row())) < 0;
}
