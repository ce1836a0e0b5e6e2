#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVariantHash>
#include <QtGlobal>

namespace AppServer {

// What an import changes on the entities it creates (also reachable as
// SerialDocument::ModifyInstructions). A value type; copies share their hashes until one of
// them is changed.
//
// - setProperties: property name -> value that the imported entities take instead of the
//   value in the imported object;
// - add / remove: per application entity type id of the listed values, per list key of the
//   imported entity, the values to add to that list or to remove from it.
// Which keys a type honours is the matter of its import function.
//
// JSON form: {"add": {typeName: {key: [...]}}, "remove": {same shape}, "setProperties": {...}}.
// Entity types are named as DbEntityCache declares them, so the conversion needs the
// application's entity types to be set.
class ModifyInstructions
{
public:
    using ListValues = QHash<QString, QJsonArray>;
    using TypeLists = QHash<qint32, ListValues>;

    // Always writes all three keys, empty ones as empty objects. A type id that no declared
    // entity type has is left out.
    QJsonObject toJson() const;
    // A missing, non-object or empty "add"/"remove"/"setProperties" gives an empty hash. A type
    // name that is not declared files its lists under type 0 ("any"); when two members land on
    // the same type id the later one in the object's key order remains. A list that is not an
    // array is read as an empty array.
    static ModifyInstructions fromJson(const QJsonObject& object);

    bool isEmpty() const { return add.isEmpty() && remove.isEmpty() && setProperties.isEmpty(); }
    bool operator==(const ModifyInstructions& other) const;
    bool operator!=(const ModifyInstructions& other) const { return !(*this == other); }

    TypeLists add;
    TypeLists remove;
    QVariantHash setProperties;
};

} // namespace AppServer
