#pragma once

#include <QSortFilterProxyModel>

// The editors of an OpenProjectsBackend's list that hold unsaved changes. An editor's dirty
// state is no model data, so the owner invalidates the filter when it changes.
class ModifiedProjectsFilter : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit ModifiedProjectsFilter(QObject* parent = nullptr);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
};
