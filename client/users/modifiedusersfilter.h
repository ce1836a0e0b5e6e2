#pragma once

#include <QSortFilterProxyModel>

// The editors of an OpenUsersBackend's list that hold unsaved changes, for the finder's
// "Nicht gespeicherte Änderungen". An editor's dirty state is no model data, so the owner
// invalidates the filter when it changes.
class ModifiedUsersFilter : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit ModifiedUsersFilter(QObject* parent = nullptr);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
};
