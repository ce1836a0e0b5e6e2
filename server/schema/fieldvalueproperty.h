#pragma once

#include "property.h"

namespace AppServer {

// A property stored in a value table of its own: one row per entity with the columns entity_id
// and field_value, read and written with one statement each on the session's database. The
// statement texts are built once here; a read or write only prepares, binds and executes.
// Nothing opens a transaction: that is the caller's choice. The batch read takes the stored
// values of all entities of an EntityBatch with one statement and converts each exactly as the
// single read does (a missing row included).
//
// Rules shared by every type:
// - Writes for an entity id below 1 are refused (false) without touching the database, so no
//   row is ever written for "no entity".
// - A session without a database reads an invalid value and refuses writes.
// - A failed statement reads as an invalid value or writes false; the query logs it.
//
// Per type:
// - Standard: reads the column as the database gives it (invalid when there is no row);
//   writes the value unchanged. A null or invalid value is bound as NULL, which the value
//   tables refuse (field_value is NOT NULL), so the old row stays. Lists, maps and JSON
//   containers have no stored form and are refused.
// - DateTime: stored as UTC text "yyyy-MM-dd hh:mm:ss" (so text order is time order). Reads
//   give a UTC QDateTime. A text value must be exactly that form and is stored as it is;
//   any other text is refused. A date-time (or date) is converted to UTC and formatted. An
//   invalid, null or empty value (JSON null, null date-time, empty text) deletes the row.
//   Values of other types (numbers, lists, ...) are refused and change nothing.
// - Json: a list, map, JSON array or JSON object stored as compact JSON text. Reads give the
//   list of a stored array, otherwise the map of the stored object (empty when there is no
//   row or the text is no JSON object). Other values are refused.
// - Boolean: stored as 1 when the value converts to true or to an integer above 0, else 0;
//   read the same way, so a stored 2 reads as true and a missing row as false.
class FieldValueProperty : public Property
{
public:
    enum Type {
        Standard = 0,
        DateTime = 1,
        Json = 2,
        Boolean = 3,
    };

    // tableName is inserted into the statements as it is; it must be one of the schema's
    // value tables (a code constant, never outside input). A type value outside the
    // enumeration counts as Standard.
    FieldValueProperty(qint32 id, const QString& name, const QString& tableName, Type type);
    ~FieldValueProperty() override;

    QString tableName() const { return m_tableName; }
    Type type() const { return m_type; }
    QString selectSql() const { return m_selectSql; }
    // (entity_id, field_value) of every entity of a batch ("$ids", see EntityBatch).
    QString batchSelectSql() const { return m_batchSelectSql; }
    QString writeSql() const { return m_writeSql; }
    // Empty unless the type is DateTime.
    QString deleteSql() const { return m_deleteSql; }

    QVariant readFieldValueStandard(Session* session, qint32 entityId) const;
    QVariant readFieldValueDateTime(Session* session, qint32 entityId) const;
    QVariant readFieldValueJson(Session* session, qint32 entityId) const;
    QVariant readFieldValueBoolean(Session* session, qint32 entityId) const;

    // The values of every entity of the batch as the type's single read gives them; entities
    // whose value is invalid are absent.
    QHash<qint32, QVariant> readFieldValues(const EntityBatch& batch) const;

    bool writeFieldValueStandard(Session* session, qint32 entityId, const QVariant& value) const;
    bool writeFieldValueDateTime(Session* session, qint32 entityId, const QVariant& value) const;
    bool writeFieldValueJson(Session* session, qint32 entityId, const QVariant& value) const;
    bool writeFieldValueBoolean(Session* session, qint32 entityId, const QVariant& value) const;

private:
    // The stored value (invalid for no row) as the type reads it.
    QVariant valueFromStored(const QVariant& stored) const;
    bool deleteRow(Session* session, qint32 entityId) const;

    QString m_tableName;
    Type m_type = Standard;
    QString m_selectSql;
    QString m_batchSelectSql;
    QString m_writeSql;
    QString m_deleteSql;
};

} // namespace AppServer
