#pragma once

#include <QSortFilterProxyModel>

// The enabled actions of an ActionListBackend's model, for views that hide disabled ones. It
// filters again on the model's row and data signals, not on an action's own change signals.
class EnabledActionsFilter : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit EnabledActionsFilter(QObject* parent = nullptr);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
};
