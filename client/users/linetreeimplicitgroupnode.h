#pragma once

#include "session/linetreenode.h"

// An implicit group (one user's own rights) in the group tree. The delegate shows the group's
// user with a check box per right; it takes no part in drag and drop and has no member nodes.
//
// GUI thread only.
class LineTreeImplicitGroupNode : public LineTreeNode
{
    Q_OBJECT

public:
    explicit LineTreeImplicitGroupNode(QObject* parent = nullptr);

    int componentIndex() const override;
};
