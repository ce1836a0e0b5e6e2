#pragma once

#include <QSortFilterProxyModel>

// The lines of an invoice editor that carry an annotation, in row order. The source model is
// the editor's GenericModel<LineItem>; the editor re-tests the rows whenever an annotation
// changes.
class LineItemsWithDescriptionFilter : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
};
