/*
 * Makes role members draggable under UserDragKey, the same key LineTreeRoleGroupNode returns from
 * dropKeys; changing only one side would break the match.
 */
#include "linetreeusergroupmembernode.h"

const QString LineTreeUserGroupMemberNode::UserDragKey = QStringLiteral("DragTypeUser");

LineTreeUserGroupMemberNode::LineTreeUserGroupMemberNode(QObject* parent)
    : LineTreeNode(parent)
{
}

QString LineTreeUserGroupMemberNode::dragKey() const
{
    return UserDragKey;
}

bool LineTreeUserGroupMemberNode::dragEnabled() const
{
    return true;
}

int LineTreeUserGroupMemberNode::componentIndex() const
{
    return 3;
}
