#pragma once

#include <QSortFilterProxyModel>
#include <QString>

// The rows of the country list whose translated name contains the filter text, in any case,
// in the list's own order (it never sorts). An empty filter lets every row through.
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

private:
    QString m_filter;
};
