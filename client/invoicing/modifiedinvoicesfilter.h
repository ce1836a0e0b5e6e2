#pragma once

#include <QSortFilterProxyModel>

// The open invoice editors with unsaved changes, in the order they were opened: the rows of an
// OpenInvoicesBackend's model whose editor is dirty. The backend re-tests the rows whenever an
// editor turns dirty or clean.
class ModifiedInvoicesFilter : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
};
