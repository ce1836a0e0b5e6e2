/*
 * Decides row by row, taking the source row number as an index into the backend's groups, so the
 * source model must list the groups in that same order.
 */
#include "visiblegroupsfilter.h"

#include "users/grouplistbackend.h"
#include "users/groupmember.h"

VisibleGroupsFilter::VisibleGroupsFilter(QObject* parent)
    : QSortFilterProxyModel(parent)
{
}

bool VisibleGroupsFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    Q_UNUSED(sourceParent)
    if (!m_backend)
        return false;
    const GroupObject* group = m_backend->groups()->item(sourceRow);
    if (!group)
        return false;
    const QString context = m_backend->filterContextGuid();
    for (const GroupMember* member : group->members()->items()) {
        if (member->guid() != context)
            continue;
        // The first member with the context's guid decides; a later duplicate is not looked at.
        return member->status() == GroupSemantics::StatusAttached || member->status() == GroupSemantics::StatusAdd;
    }
    return false;
}
