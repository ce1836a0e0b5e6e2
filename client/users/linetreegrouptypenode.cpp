/*
 * Gives title nodes component index 4, distinct from the other group nodes.
 */
#include "linetreegrouptypenode.h"

LineTreeGroupTypeNode::LineTreeGroupTypeNode(QObject* parent)
    : LineTreeNode(parent)
{
}

int LineTreeGroupTypeNode::componentIndex() const
{
    return 4;
}
