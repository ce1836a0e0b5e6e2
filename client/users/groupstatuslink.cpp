/*
 * Translates status values between group records and tree nodes case by case, so neither enum
 * depends on the other's numbering, and a value without a case becomes StatusUndefined. unlink
 * undoes what the link template connected.
 */
#include "groupstatuslink.h"

LineTreeSemantics::Status GroupStatusLink::nodeStatus(GroupSemantics::Status status)
{
    switch (status) {
    case GroupSemantics::StatusAttached:
        return LineTreeSemantics::StatusAttached;
    case GroupSemantics::StatusAdd:
        return LineTreeSemantics::StatusAdd;
    case GroupSemantics::StatusRemove:
        return LineTreeSemantics::StatusRemove;
    default:
        return LineTreeSemantics::StatusUndefined;
    }
}

GroupSemantics::Status GroupStatusLink::recordStatus(LineTreeSemantics::Status status)
{
    switch (status) {
    case LineTreeSemantics::StatusAttached:
        return GroupSemantics::StatusAttached;
    case LineTreeSemantics::StatusAdd:
        return GroupSemantics::StatusAdd;
    case LineTreeSemantics::StatusRemove:
        return GroupSemantics::StatusRemove;
    default:
        return GroupSemantics::StatusUndefined;
    }
}

void GroupStatusLink::unlink(LineTreeNode* node, QObject* record)
{
    if (!node)
        return;
    // Each disconnect covers one sender only; with the second left out, a record would go on
    // changing a node it no longer belongs to.
    QObject::disconnect(node, nullptr, record, nullptr);
    QObject::disconnect(record, nullptr, node, nullptr);
}
