#include "groupsemantics.h"

#include "access/groupsemantics.h"

// The server has a class of the same name: the definitions name this one from the global
// namespace, so a using-directive for AppServer elsewhere in a combined build cannot make them
// ambiguous.
using ServerGroups = AppServer::GroupSemantics;

::GroupSemantics::GroupSemantics() = default;

auto ::GroupSemantics::instance() -> GroupSemantics*
{
    static GroupSemantics semantics;
    return &semantics;
}

auto ::GroupSemantics::typeFromString(const QString& type) -> GroupType
{
    const int value = ServerGroups::typeFromDbName(type);
    return value >= Implicit && value <= Chat ? GroupType(value) : Null;
}

auto ::GroupSemantics::stringFromType(GroupType type) -> QString
{
    if (type < Implicit || type > Chat)
        return QString();
    return ServerGroups::dbNameFromType(ServerGroups::GroupType(type));
}
