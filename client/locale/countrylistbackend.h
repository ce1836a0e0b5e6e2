#pragma once

#include "framework/genericmodel.h"

#include <QObject>
#include <QSortFilterProxyModel>
#include <QString>

class CountryListItem;
class FilteredCountryModel;

// Every country of the table to pick from, by translated name, and the rows of them whose name
// contains a filter text. The items are made once, in table order (ascending code), and point
// into the table, which outlives them; only the filter changes afterwards.
//
// GUI thread only. The backend is the parent of its models and items.
class CountryListBackend : public QObject
{
    Q_OBJECT
    /// All countries in table order.
    Q_PROPERTY(GenericModelBase* model READ model CONSTANT)
    /// The countries whose name contains filter, sorted by their names in the default locale.
    Q_PROPERTY(QSortFilterProxyModel* filteredModel READ filteredModel CONSTANT)
    /// Case-insensitive part of a name; empty lists every country.
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)

public:
    explicit CountryListBackend(QObject* parent = nullptr);

    GenericModelBase* model() const { return m_model; }
    QSortFilterProxyModel* filteredModel() const;
    QString filter() const;
    // The same text again (exact comparison) changes and announces nothing.
    void setFilter(const QString& filter);

Q_SIGNALS:
    void filterChanged();

private:
    GenericModel<CountryListItem>* m_model;
    FilteredCountryModel* m_filteredModel;
};
