#pragma once

#include "framework/groupsemantics.h"
#include "session/linetreenode.h"
#include "framework/linetreesemantics.h"

#include <QObject>

// Keeps the status of a group record (group or member) and of the tree node that shows it
// equal both ways, so the tree's remove and undo buttons and the record's own operations show
// in both places. Statuses outside the stored range read as undefined.
//
// GUI thread only.
class GroupStatusLink
{
public:
    static LineTreeSemantics::Status nodeStatus(GroupSemantics::Status status);
    static GroupSemantics::Status recordStatus(LineTreeSemantics::Status status);

    // Cuts every connection between the node and the record, both ways; a null node is ignored.
    static void unlink(LineTreeNode* node, QObject* record);

    // The node takes the record's status; from then on each follows the other. A null node is
    // ignored. Record has status(), setStatus() and statusChanged().
    template<class Record>
    static void link(LineTreeNode* node, Record* record)
    {
        if (!node)
            return;
        node->setStatus(nodeStatus(record->status()));
        QObject::connect(node, &LineTreeNode::statusChanged, record,
                         [node, record] { record->setStatus(recordStatus(node->status())); });
        QObject::connect(record, &Record::statusChanged, node,
                         [node, record] { node->setStatus(nodeStatus(record->status())); });
    }
};
