#pragma once

#include "session/linetreenode.h"

#include <QString>

// A member of a role in the group tree. It can be dragged (as a user) onto another role.
//
// GUI thread only.
class LineTreeUserGroupMemberNode : public LineTreeNode
{
    Q_OBJECT

public:
    // The key a dragged user carries, from the tree or from a user list.
    static const QString UserDragKey;

    explicit LineTreeUserGroupMemberNode(QObject* parent = nullptr);

    QString dragKey() const override;
    bool dragEnabled() const override;
    int componentIndex() const override;
};
