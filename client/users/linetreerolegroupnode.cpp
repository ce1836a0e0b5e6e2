/*
 * Lets a role accept dragged users and turns a drop into membership edits on the GroupObject
 * behind the node.
 */
#include "linetreerolegroupnode.h"

#include "users/groupmember.h"
#include "users/groupobject.h"
#include "users/linetreeusergroupmembernode.h"

LineTreeRoleGroupNode::LineTreeRoleGroupNode(QObject* parent)
    : LineTreeNode(parent)
{
}

QStringList LineTreeRoleGroupNode::dropKeys() const
{
    return {LineTreeUserGroupMemberNode::UserDragKey};
}

bool LineTreeRoleGroupNode::dropEnabled() const
{
    return true;
}

int LineTreeRoleGroupNode::componentIndex() const
{
    return 2;
}

void LineTreeRoleGroupNode::dropUser(const QString& userGuid, LineTreeNode* source)
{
    auto* role = qobject_cast<GroupObject*>(userObject());
    if (!role || userGuid.isEmpty())
        return;
    // Leaving comes before the search so that the search sees its result: dropped back onto its
    // own role, a member just flagged StatusRemove becomes attached again.
    if (source) {
        if (auto* moved = qobject_cast<GroupMember*>(source->userObject()))
            Q_EMIT moved->requestRemoval();
    }
    for (GroupMember* member : role->members()->items()) {
        if (member->guid() != userGuid)
            continue;
        if (member->status() == GroupSemantics::StatusRemove)
            member->setStatus(GroupSemantics::StatusAttached);
        // Returning here prevents a duplicate, because addUserMember does not look for an existing
        // member.
        return;
    }
    role->addUserMember(userGuid);
}
