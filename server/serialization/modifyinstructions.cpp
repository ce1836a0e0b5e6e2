/*
 * Converts import instructions to and from JSON. Both directions pass "add" and "remove" through a
 * pair of helpers that swap type ids for declared type names, while "setProperties" is converted
 * directly by Qt. The declared entity types must therefore be set before either conversion.
 */
#include "modifyinstructions.h"

#include "schema/dbentitycache.h"

namespace AppServer {

namespace {

QJsonObject typeListsToJson(const ModifyInstructions::TypeLists& lists)
{
    const DbEntityCache* cache = DbEntityCache::instance();
    QJsonObject result;
    for (auto type = lists.constBegin(); type != lists.constEnd(); ++type) {
        const QString typeName = cache->entityNameFromId(type.key());
        // A null name means no declared type has this id; an id 0 is declared as "any".
        if (typeName.isNull())
            continue;
        QJsonObject keys;
        for (auto list = type.value().constBegin(); list != type.value().constEnd(); ++list)
            keys.insert(list.key(), list.value());
        result.insert(typeName, keys);
    }
    return result;
}

// A missing or non-object value turns into an empty object here, so the loop does not run and the
// result is empty.
ModifyInstructions::TypeLists typeListsFromJson(const QJsonValue& value)
{
    ModifyInstructions::TypeLists lists;
    const QJsonObject object = value.toObject();
    const DbEntityCache* cache = DbEntityCache::instance();
    // QJsonObject iterates in key order, which decides which of two colliding names remains.
    for (auto type = object.constBegin(); type != object.constEnd(); ++type) {
        ModifyInstructions::ListValues keys;
        const QJsonObject members = type.value().toObject();
        for (auto list = members.constBegin(); list != members.constEnd(); ++list)
            keys.insert(list.key(), list.value().toArray());
        // Undeclared names all map to 0 and insert() replaces: if "bar" and "foo" are both
        // undeclared, only the lists of "foo" remain under 0.
        lists.insert(cache->entityTypeIdFromName(type.key()), keys);
    }
    return lists;
}

} // namespace

QJsonObject ModifyInstructions::toJson() const
{
    // Property values become JSON values, so a type JSON lacks does not survive the round trip: a
    // QDate comes back as text.
    return QJsonObject{
            {QStringLiteral("add"), typeListsToJson(add)},
            {QStringLiteral("remove"), typeListsToJson(remove)},
            {QStringLiteral("setProperties"), QJsonObject::fromVariantHash(setProperties)},
    };
}

ModifyInstructions ModifyInstructions::fromJson(const QJsonObject& object)
{
    ModifyInstructions instructions;
    instructions.add = typeListsFromJson(object.value(QStringLiteral("add")));
    instructions.remove = typeListsFromJson(object.value(QStringLiteral("remove")));
    instructions.setProperties = object.value(QStringLiteral("setProperties")).toObject().toVariantHash();
    return instructions;
}

bool ModifyInstructions::operator==(const ModifyInstructions& other) const
{
    return add == other.add && remove == other.remove && setProperties == other.setProperties;
}

} // namespace AppServer
