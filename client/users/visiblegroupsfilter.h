#pragma once

#include <QSortFilterProxyModel>

class GroupListBackend;

// The groups of a group list that the list's filter context belongs to: those with a member
// of that guid that is attached or pending (not given up). Rows keep the list's order.
//
// GUI thread only.
class VisibleGroupsFilter : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit VisibleGroupsFilter(QObject* parent = nullptr);

    // Not owned; without a list no row passes.
    void setBackend(GroupListBackend* backend) { m_backend = backend; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    GroupListBackend* m_backend = nullptr;
};
