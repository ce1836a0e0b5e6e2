#pragma once

#include <QCollator>
#include <QSortFilterProxyModel>
#include <QString>

// The rows of the country list whose translated name contains the filter text, in any case,
// sorted by that name as the default locale's collation orders it (in German "Ägypten" after
// "Afghanistan", "Österreich" among the O), the way a person looks a country up. An empty filter
// lets every row through.
//
// The source model is the country list's model of CountryListItem rows; a row of another kind
// is rejected. Changing the filter re-tests nothing by itself; the owner calls invalidate()
// after setFilter().
class FilteredCountryModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit FilteredCountryModel(QObject* parent = nullptr);

    QString filter() const { return m_filter; }
    void setFilter(const QString& filter) { m_filter = filter; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    // The translated name of the source row; empty for a row of another kind.
    QString nameAt(int sourceRow) const;

    QString m_filter;
    // The default locale's, taken when the model is made (the language is set before any view).
    QCollator m_collator;
};
