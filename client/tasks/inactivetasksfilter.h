#pragma once

#include <QSortFilterProxyModel>

// The rows of a TaskListBackend's model whose task is not active for the logged-in user. It
// filters again on the model's row and data signals, not on a record's own change signal: the
// list announces a row when its active flag changes.
class InactiveTasksFilter : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit InactiveTasksFilter(QObject* parent = nullptr);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
};
