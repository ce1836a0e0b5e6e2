#pragma once

#include "session/linetreenode.h"

// A role in the group tree with its members below it. Users (from the tree or a user list)
// dropped onto it join the role.
//
// GUI thread only.
class LineTreeRoleGroupNode : public LineTreeNode
{
    Q_OBJECT

public:
    explicit LineTreeRoleGroupNode(QObject* parent = nullptr);

    // "DragTypeUser".
    QStringList dropKeys() const override;
    bool dropEnabled() const override;
    int componentIndex() const override;

    // A user dropped onto the role: one dragged from a member node first leaves the role it
    // came from; then the user joins this role, or stays when already a member here (a member
    // given up here before the save is kept instead).
    Q_INVOKABLE void dropUser(const QString& userGuid, LineTreeNode* source = nullptr);
};
