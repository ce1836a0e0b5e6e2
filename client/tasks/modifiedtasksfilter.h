#pragma once

#include <QSortFilterProxyModel>

// The editors of an OpenTasksBackend's list that hold unsaved changes. An editor's dirty state
// is no model data, so the owner invalidates the filter when it changes.
class ModifiedTasksFilter : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit ModifiedTasksFilter(QObject* parent = nullptr);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
};
