/*
 * Translates between entity type numbers and names by asking the shared registry each time,
 * holding no table of its own.
 */
#include "entitysemantics.h"

#include "schema/dbentitycache.h"

EntitySemantics::EntitySemantics() = default;

EntitySemantics* EntitySemantics::instance()
{
    static EntitySemantics semantics;
    return &semantics;
}

EntitySemantics::EntityType EntitySemantics::entityTypeFromString(const QString& entityTypeName)
{
    // The plain cast works only while the enumerators equal the registry's ids.
    return EntityType(AppServer::DbEntityCache::instance()->entityTypeIdFromName(entityTypeName));
}

QString EntitySemantics::stringFromEntityType(EntityType type)
{
    return AppServer::DbEntityCache::instance()->entityNameFromId(type);
}
