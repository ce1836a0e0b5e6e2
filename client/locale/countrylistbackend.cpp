/*
 * Fills the full country model once from the country table and puts the sorted, filtered proxy on
 * top of it. A new filter text travels from setFilter through filterChanged to the proxy's
 * invalidate, which tests the rows again.
 */
#include "countrylistbackend.h"

#include "country/countrydb.h"
#include "countrylistitem.h"
#include "filteredcountrymodel.h"

CountryListBackend::CountryListBackend(QObject* parent)
    : QObject(parent)
    , m_model(new GenericModel<CountryListItem>(this))
    , m_filteredModel(new FilteredCountryModel(this))
{
    const QVector<AppServer::Country*>& countries = AppServer::CountryDb::instance()->countries();
    QVector<CountryListItem*> items;
    items.reserve(countries.size());
    for (AppServer::Country* country : countries) {
        auto* item = new CountryListItem(this);
        item->setCountry(country);
        items.append(item);
    }
    m_model->append(items);
    m_filteredModel->setSourceModel(m_model);
    // A proxy keeps its source's order until sort is called.
    m_filteredModel->sort(0);
    connect(this, &CountryListBackend::filterChanged, m_filteredModel, &QSortFilterProxyModel::invalidate);
}

QSortFilterProxyModel* CountryListBackend::filteredModel() const
{
    return m_filteredModel;
}

QString CountryListBackend::filter() const
{
    return m_filteredModel->filter();
}

void CountryListBackend::setFilter(const QString& filter)
{
    if (filter == m_filteredModel->filter())
        return;
    // Stored before the signal, because the invalidate it triggers tests rows against the stored
    // text.
    m_filteredModel->setFilter(filter);
    Q_EMIT filterChanged();
}
