/*
 * Gives implicit group nodes component index 1 and overrides nothing else.
 */
#include "linetreeimplicitgroupnode.h"

LineTreeImplicitGroupNode::LineTreeImplicitGroupNode(QObject* parent)
    : LineTreeNode(parent)
{
}

int LineTreeImplicitGroupNode::componentIndex() const
{
    return 1;
}
