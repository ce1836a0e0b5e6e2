/*
 * Reads a fixed selection of properties for many entities and returns one JSON object per guid.
 * The constructor resolves the names to properties; read then collects each stored property's
 * column for the whole tree with one query, and objectOf assembles the objects guid by guid,
 * calling the read functions of computed properties on the way. The position in m_selection ties
 * the two steps together, as the list of stored columns is indexed by it.
 */
#include "wbsnodeproperties.h"

#include "db/orvosqlquery.h"
#include "db/temporaryvaluetable.h"
#include "foundation/datetimeutils.h"
#include "schema/dbentitycache.h"
#include "schema/fieldvalueproperty.h"
#include "schema/propertyaccess.h"
#include "schema/propertyref.h"
#include "session/session.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

namespace AppServer {

namespace {
namespace WbsNodeValues {

// %1: the value table of the property, %2: the table of guids.
const QString StoredSql = QStringLiteral("SELECT entity_data.guid, value.field_value FROM [%2] AS tree"
                                         " JOIN entity_data ON entity_data.guid = tree.v"
                                         " JOIN %1 AS value ON value.entity_id = entity_data.entity_id");

// What FieldValueProperty's read function makes of the stored column (invalid: no row).
QVariant readForm(const FieldValueProperty* property, const QVariant& stored)
{
    // An entity without a row arrives here as an invalid value, and the property's type decides
    // what becomes of it: a boolean turns into false, JSON into an empty map, and a standard value
    // stays invalid and is later left out.
    switch (property->type()) {
    case FieldValueProperty::DateTime:
        if (isNullValue(stored) || stored.userType() == QMetaType::QDateTime)
            return stored;
        return utcDateTimeFromString(stored.toString());
    case FieldValueProperty::Json: {
        // Text that does not parse gives a null document, whose object() is empty, so it reads
        // like a missing row. "[1,2]" becomes a list, "{}" an empty map.
        const QJsonDocument document = QJsonDocument::fromJson(stored.toByteArray());
        if (document.isArray())
            return document.array().toVariantList();
        return document.object().toVariantMap();
    }
    case FieldValueProperty::Boolean:
        return stored.toBool() || stored.toInt() > 0;
    case FieldValueProperty::Standard:
        break;
    }
    return stored;
}

} // namespace WbsNodeValues
} // namespace

WbsNodeProperties::WbsNodeProperties(Session* session, qint32 bundleId, const QStringList& names)
    : m_session(session)
{
    // The access resolves the names exactly as a single read would select them.
    PropertyAccess access(session, bundleId, PropertyAccess::Remote);
    // The selection is empty until the names are set, so this has to come before the loop. The
    // loop keeps bare property pointers, which must outlive this local access.
    access.setProperties(names);
    for (const PropertyRef* ref : access.selection())
        m_selection.append(ref->property());
}

QHash<QString, QJsonObject> WbsNodeProperties::read(const TemporaryValueTable& tree, const QStringList& guids) const
{
    QList<QHash<QString, QVariant>> stored;
    for (const Property* property : m_selection) {
        const auto* field = dynamic_cast<const FieldValueProperty*>(property);
        // A computed property gets an empty hash as its place holder, so that stored.at(i) belongs
        // to m_selection.at(i). With a stored, a computed and a stored property, the columns sit
        // at 0 and 2.
        stored.append(field ? storedValues(tree, field) : QHash<QString, QVariant>());
    }
    QHash<QString, QJsonObject> objects;
    for (const QString& guid : guids) {
        const QJsonObject object = objectOf(guid, stored);
        if (!object.isEmpty())
            objects.insert(guid, object);
    }
    return objects;
}

QHash<QString, QVariant> WbsNodeProperties::storedValues(const TemporaryValueTable& tree,
                                                          const FieldValueProperty* property) const
{
    QHash<QString, QVariant> values;
    OrvoSqlQuery query(databaseOf(m_session));
    // A failure is logged by the query layer; the entities then read as without a row.
    if (!query.prepare(WbsNodeValues::StoredSql.arg(property->tableName(), tree.name())) || !query.exec())
        return values;
    // The table may hold more guids than the caller asked for; their values are collected too, but
    // objectOf never looks them up.
    while (query.next()) {
        const QString guid = query.value(0).toString();
        // The single read takes the first row.
        if (!values.contains(guid))
            values.insert(guid, query.value(1));
    }
    return values;
}

QJsonObject WbsNodeProperties::objectOf(const QString& guid, const QList<QHash<QString, QVariant>>& stored) const
{
    QJsonObject object;
    // Zero means not looked up yet. The id is fetched at the first computed property and reused
    // for the later ones, so a selection of stored properties alone costs no lookup.
    qint32 entityId = 0;
    try {
        for (int i = 0; i < m_selection.size(); ++i) {
            const Property* property = m_selection.at(i);
            QVariant value;
            if (const auto* field = dynamic_cast<const FieldValueProperty*>(property)) {
                value = WbsNodeValues::readForm(field, stored.at(i).value(guid));
            } else {
                if (entityId == 0)
                    entityId = DbEntityCache::instance()->entityIdFromGuid(guid, databaseOf(m_session));
                value = property->read(m_session, entityId);
            }
            // False and the empty map are valid values and stay in. A selection with a boolean or
            // JSON property therefore gives a non-empty object even for an entity without any
            // rows, unless a read function throws.
            if (!value.isValid())
                continue;
            if (value.userType() == QMetaType::QDateTime)
                object.insert(property->name(), utcDateTimeToString(value.toDateTime().toUTC()));
            else
                object.insert(property->name(), QJsonValue::fromVariant(value));
        }
    } catch (...) {
        // As readObject: a computed property's read function may throw; no part is trusted then.
        return QJsonObject();
    }
    return object;
}

} // namespace AppServer
