/*
 * Answers which column holds which end of a link by asking the relation cache for the direction at
 * each call. Only the type id is stored, so assigning type changes every later answer. The two
 * reverse accessors return the other two instead of choosing a column themselves, which keeps the
 * pairs equal.
 */
#include "linkserverquerytype.h"

#include "schema/dbrelationcache.h"
#include "schema/linktype.h"

namespace AppServer {

namespace {
const QString HolderColumn = QStringLiteral("entity_id");
const QString RelatedColumn = QStringLiteral("field_value_id");
} // namespace

LinkServerQueryType::LinkServerQueryType(qint32 linkType)
    : type(linkType)
{
}

LinkServerQueryType::LinkServerQueryType(const QString& linkTypeName)
    : type(DbRelationCache::instance()->linkTypeFromName(linkTypeName))
{
}

bool LinkServerQueryType::isValid() const
{
    // An undeclared id other than 0 fails by its empty option name.
    return type != 0 && !dbOptionName().isEmpty();
}

QString LinkServerQueryType::dbOptionName() const
{
    return DbRelationCache::instance()->dbOptionFromType(type);
}

qint32 LinkServerQueryType::direction() const
{
    return DbRelationCache::instance()->directionFromType(type);
}

bool LinkServerQueryType::isReverse() const
{
    return direction() == LinkType::Reverse;
}

QString LinkServerQueryType::joinColumn() const
{
    return isReverse() ? HolderColumn : RelatedColumn;
}

QString LinkServerQueryType::whereColumn() const
{
    return isReverse() ? RelatedColumn : HolderColumn;
}

QString LinkServerQueryType::reverseJoinColumn() const
{
    return whereColumn();
}

QString LinkServerQueryType::reverseWhereColumn() const
{
    return joinColumn();
}

} // namespace AppServer
