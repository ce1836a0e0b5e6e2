#pragma once

#include "projects/wbslinetreetasknode.h"

// The root of a tree that shows a task; it behaves as any task node.
class WbsLineTreeTaskRootNode : public WbsLineTreeTaskNode
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit WbsLineTreeTaskRootNode(QObject* parent = nullptr)
        : WbsLineTreeTaskNode(parent)
    {
    }
};
