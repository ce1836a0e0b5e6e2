#include "groupsemantics.h"

#include "access/groupsemantics.h"

using ServerGroups = AppServer::GroupSemantics;

GroupSemantics::GroupSemantics() = default;

GroupSemantics* GroupSemantics::instance()
{
    static GroupSemantics semantics;
    return &semantics;
}

GroupSemantics::GroupType GroupSemantics::typeFromString(const QString& type)
{
    const int value = ServerGroups::typeFromDbName(type);
    return value >= Implicit && value <= Chat ? GroupType(value) : Null;
}

QString GroupSemantics::stringFromType(GroupType type)
{
    if (type < Implicit || type > Chat)
        return QString();
    return ServerGroups::dbNameFromType(ServerGroups::GroupType(type));
}
