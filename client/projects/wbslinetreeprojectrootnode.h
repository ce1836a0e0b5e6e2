#pragma once

#include "projects/wbslinetreeprojectnode.h"

// The root of a tree that shows a project; it behaves as any project node.
class WbsLineTreeProjectRootNode : public WbsLineTreeProjectNode
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit WbsLineTreeProjectRootNode(QObject* parent = nullptr)
        : WbsLineTreeProjectNode(parent)
    {
    }
};
