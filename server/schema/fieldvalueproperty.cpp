/*
 * Moves one value per entity between a QVariant and the field_value column of a table, converting
 * by the property's type. The constructor builds the SQL texts and gives the base class the read
 * and write functions of that type. Typed reads fetch the raw column through
 * readFieldValueStandard and convert it in valueFromStored, which the batch read shares, so both
 * convert alike. Typed writes turn their value into text or an integer and pass it to
 * writeFieldValueStandard, except that a date-time write without a date deletes the row.
 */
#include "fieldvalueproperty.h"

#include "entitybatch.h"

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "foundation/datetimeutils.h"
#include "session/session.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace AppServer {

namespace {

// The constructor's switch has no default case, so a number cast to the enum, such as 9, must end
// as one of the four here; otherwise the property would keep the empty functions given to its
// base.
FieldValueProperty::Type normalizedType(FieldValueProperty::Type type)
{
    switch (type) {
    case FieldValueProperty::Standard:
    case FieldValueProperty::DateTime:
    case FieldValueProperty::Json:
    case FieldValueProperty::Boolean:
        return type;
    }
    return FieldValueProperty::Standard;
}

// Values that the SQL driver would silently turn into an empty text.
bool isContainer(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
    case QMetaType::QJsonValue:
    case QMetaType::QJsonObject:
    case QMetaType::QJsonArray:
    case QMetaType::QJsonDocument:
        return true;
    default:
        return false;
    }
}

// The document of a list or map value; a null document for anything else.
QJsonDocument jsonDocumentOf(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return QJsonDocument(QJsonArray::fromVariantList(value.toList()));
    case QMetaType::QVariantMap:
        return QJsonDocument(QJsonObject::fromVariantMap(value.toMap()));
    case QMetaType::QVariantHash:
        return QJsonDocument(QJsonObject::fromVariantHash(value.toHash()));
    case QMetaType::QJsonObject:
        return QJsonDocument(value.toJsonObject());
    case QMetaType::QJsonArray:
        return QJsonDocument(value.toJsonArray());
    // A document needs an array or object at its root; a wrapped number, text or null gives the
    // null document that writeFieldValueJson refuses.
    case QMetaType::QJsonValue: {
        const QJsonValue json = value.toJsonValue();
        if (json.isObject())
            return QJsonDocument(json.toObject());
        if (json.isArray())
            return QJsonDocument(json.toArray());
        return QJsonDocument();
    }
    case QMetaType::QJsonDocument:
        return value.toJsonDocument();
    default:
        return QJsonDocument();
    }
}

bool isTrue(const QVariant& value)
{
    // An invalid value converts to false and 0, which makes a missing row false. toBool already
    // accepts any non-zero integer, so -1 counts as true.
    return value.toBool() || value.toInt() > 0;
}

} // namespace

FieldValueProperty::FieldValueProperty(qint32 id, const QString& name, const QString& tableName, Type type)
    : Property(id, name, ReadFunction(), WriteFunction())
    , m_tableName(tableName)
    , m_type(normalizedType(type))
    , m_selectSql(QStringLiteral("SELECT field_value  FROM %1 WHERE entity_id = ?").arg(tableName))
    // The id table leads, so each of its ids is one look-up in the value table's unique index.
    , m_batchSelectSql(QStringLiteral("SELECT data.entity_id, data.field_value FROM $ids AS ids"
                                      " CROSS JOIN %1 AS data ON data.entity_id = ids.v")
                           .arg(tableName))
    , m_writeSql(QStringLiteral("INSERT OR REPLACE INTO %1 (  entity_id,  field_value ) VALUES (  ?,  ? )")
                     .arg(tableName))
{
    using namespace std::placeholders;
    // The bound functions keep the this pointer, so they work only while the property stays alive
    // at its address.
    switch (m_type) {
    case Standard:
        setFunctions(std::bind(&FieldValueProperty::readFieldValueStandard, this, _1, _2),
                     std::bind(&FieldValueProperty::writeFieldValueStandard, this, _1, _2, _3));
        break;
    // The one type whose writes can remove a row; for the others m_deleteSql stays empty and
    // deleteRow refuses.
    case DateTime:
        m_deleteSql = QStringLiteral("DELETE FROM %1 WHERE entity_id = ?").arg(tableName);
        setFunctions(std::bind(&FieldValueProperty::readFieldValueDateTime, this, _1, _2),
                     std::bind(&FieldValueProperty::writeFieldValueDateTime, this, _1, _2, _3));
        break;
    case Json:
        setFunctions(std::bind(&FieldValueProperty::readFieldValueJson, this, _1, _2),
                     std::bind(&FieldValueProperty::writeFieldValueJson, this, _1, _2, _3));
        break;
    case Boolean:
        setFunctions(std::bind(&FieldValueProperty::readFieldValueBoolean, this, _1, _2),
                     std::bind(&FieldValueProperty::writeFieldValueBoolean, this, _1, _2, _3));
        break;
    }
    setBatchRead(std::bind(&FieldValueProperty::readFieldValues, this, _1));
}

FieldValueProperty::~FieldValueProperty() = default;

QVariant FieldValueProperty::readFieldValueStandard(Session* session, qint32 entityId) const
{
    Database* db = databaseOf(session);
    if (!db)
        return QVariant();
    OrvoSqlQuery query(db);
    if (!query.prepareReused(m_selectSql))
        return QVariant();
    query.addBindValue(entityId);
    if (!query.exec() || !query.next())
        return QVariant();
    return query.value(0);
}

// The conversion follows m_type, not the method's name: called on a Boolean property, this gives a
// bool. The same holds for the next two reads.
QVariant FieldValueProperty::readFieldValueDateTime(Session* session, qint32 entityId) const
{
    return valueFromStored(readFieldValueStandard(session, entityId));
}

QVariant FieldValueProperty::readFieldValueJson(Session* session, qint32 entityId) const
{
    return valueFromStored(readFieldValueStandard(session, entityId));
}

QVariant FieldValueProperty::readFieldValueBoolean(Session* session, qint32 entityId) const
{
    return valueFromStored(readFieldValueStandard(session, entityId));
}

QVariant FieldValueProperty::valueFromStored(const QVariant& stored) const
{
    switch (m_type) {
    case Standard:
        return stored;
    case DateTime:
        if (isNullValue(stored) || stored.userType() == QMetaType::QDateTime)
            return stored;
        return utcDateTimeFromString(stored.toString());
    case Json: {
        // Text that does not parse gives a null document, whose object() is empty, so it ends as
        // an empty map; "[1,2]" gives a list of two.
        const QJsonDocument document = QJsonDocument::fromJson(stored.toByteArray());
        if (document.isArray())
            return document.array().toVariantList();
        return document.object().toVariantMap();
    }
    case Boolean:
        return isTrue(stored);
    }
    return stored;
}

QHash<qint32, QVariant> FieldValueProperty::readFieldValues(const EntityBatch& batch) const
{
    // A failed statement leaves this hash empty, so Json and Boolean then report an empty map or
    // false for every id; only batch.hasFailed() tells that apart from absent rows.
    const QHash<qint32, QVariant> stored = batch.readValues(m_batchSelectSql);
    if (m_type == Standard)
        return stored;
    // Json and Boolean give a value for a missing row as well (an empty map, false).
    QHash<qint32, QVariant> values;
    values.reserve(batch.entityIds().size());
    // Walks the batch's ids, not the rows found: with ids 3 and 5 and a row for 3 alone, Boolean
    // still gives false for 5, while DateTime has no entry for it.
    for (qint32 entityId : batch.entityIds()) {
        const QVariant value = valueFromStored(stored.value(entityId));
        if (value.isValid())
            values.insert(entityId, value);
    }
    return values;
}

bool FieldValueProperty::writeFieldValueStandard(Session* session, qint32 entityId, const QVariant& value) const
{
    Database* db = databaseOf(session);
    if (!db || entityId < 1 || isContainer(value))
        return false;
    // REPLACE relies on entity_id being unique: a second write takes the place of the entity's row
    // instead of adding one.
    OrvoSqlQuery query(db);
    if (!query.prepareReused(m_writeSql))
        return false;
    query.addBindValue(entityId);
    // An invalid QVariant or a JSON null must reach the driver as SQL NULL.
    query.addBindValue(isNullValue(value) ? QVariant(QVariant::String) : value);
    return query.exec();
}

bool FieldValueProperty::writeFieldValueDateTime(Session* session, qint32 entityId, const QVariant& value) const
{
    if (!databaseOf(session) || entityId < 1)
        return false;

    if (value.userType() == QMetaType::QString) {
        const QString text = value.toString();
        if (text.isEmpty())
            return deleteRow(session, entityId);
        // Only the exact UTC form is stored: the table is compared and sorted as text.
        const QDateTime parsed = utcDateTimeFromString(text);
        if (!parsed.isValid())
            return false;
        return writeFieldValueStandard(session, entityId, utcDateTimeToString(parsed));
    }
    if (isNullValue(value))
        return deleteRow(session, entityId);
    const int type = value.userType();
    // toDateTime would turn a number or list into an invalid date-time, and the next check would
    // then delete the row; refusing those types here keeps it.
    if (type != QMetaType::QDateTime && type != QMetaType::QDate)
        return false;
    // A plain date becomes midnight local time, so at UTC+2 it is stored as 22:00:00 of the day
    // before.
    const QDateTime dateTime = value.toDateTime();
    if (!dateTime.isValid())
        return deleteRow(session, entityId);
    return writeFieldValueStandard(session, entityId, utcDateTimeToString(dateTime.toUTC()));
}

bool FieldValueProperty::writeFieldValueJson(Session* session, qint32 entityId, const QVariant& value) const
{
    const QJsonDocument document = jsonDocumentOf(value);
    // An empty list or map is no null document and is stored as [] or {}.
    if (document.isNull())
        return false;
    return writeFieldValueStandard(session, entityId,
                                   QString::fromUtf8(document.toJson(QJsonDocument::Compact)));
}

bool FieldValueProperty::writeFieldValueBoolean(Session* session, qint32 entityId, const QVariant& value) const
{
    // Never deletes: an invalid value is stored as 0, which reads the same as no row.
    return writeFieldValueStandard(session, entityId, isTrue(value) ? 1 : 0);
}

// Also succeeds when no row matched, since the DELETE still runs without error.
bool FieldValueProperty::deleteRow(Session* session, qint32 entityId) const
{
    Database* db = databaseOf(session);
    if (!db || entityId < 1 || m_deleteSql.isEmpty())
        return false;
    OrvoSqlQuery query(db);
    if (!query.prepareReused(m_deleteSql))
        return false;
    query.addBindValue(entityId);
    return query.exec();
}

} // namespace AppServer
