/*
 * Stores an entity's choice as the id of an option row and shows it to callers as that option's
 * name. Reads join the data table with the options table to get the name in one statement, for a
 * single entity or a whole batch. A write goes the other way in two steps: optionId looks up the
 * name, then storeOption replaces the entity's row, while a null or empty value leads to
 * removeOption.
 */
#include "optionproperty.h"

#include "entitybatch.h"

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "session/session.h"

namespace AppServer {

OptionProperty::OptionProperty(qint32 id, const QString& name, const QString& word)
    : Property(id, name, ReadFunction(), WriteFunction())
    , m_dataTable(QStringLiteral("field_%1_data").arg(word))
    , m_optionsTable(QStringLiteral("field_%1_options").arg(word))
    , m_selectSql(QStringLiteral("SELECT options.field_value  FROM %1 AS data  JOIN %2 AS options "
                                 "ON options.id = data.field_value_id WHERE data.entity_id = ?")
                      .arg(m_dataTable, m_optionsTable))
    , m_batchSelectSql(QStringLiteral("SELECT data.entity_id, options.field_value FROM $ids AS ids"
                                      " CROSS JOIN %1 AS data ON data.entity_id = ids.v"
                                      " JOIN %2 AS options ON options.id = data.field_value_id")
                           .arg(m_dataTable, m_optionsTable))
    , m_optionIdSql(QStringLiteral("SELECT id FROM %1 WHERE field_value = ?").arg(m_optionsTable))
    , m_writeSql(QStringLiteral("INSERT OR REPLACE INTO %1 (  entity_id,  field_value_id ) VALUES (  ?,  ? )")
                     .arg(m_dataTable))
    , m_deleteSql(QStringLiteral("DELETE FROM %1 WHERE entity_id = ?").arg(m_dataTable))
{
    using namespace std::placeholders;
    // Both functions and the batch read below hold the this pointer, so the property must outlive
    // their use and keep its address.
    setFunctions(std::bind(&OptionProperty::readOption, this, _1, _2),
                 std::bind(&OptionProperty::writeOption, this, _1, _2, _3));
    setBatchRead(std::bind(&OptionProperty::readOptions, this, _1));
}

OptionProperty::~OptionProperty() = default;

QVariant OptionProperty::readOption(Session* session, qint32 entityId) const
{
    Database* db = databaseOf(session);
    if (!db)
        return QVariant();
    OrvoSqlQuery query(db);
    if (!query.prepareReused(m_selectSql))
        return QVariant();
    query.addBindValue(entityId);
    // The inner join drops a data row whose option id is not in the options table, so such an
    // entity reads as having no option.
    if (!query.exec() || !query.next())
        return QVariant();
    return query.value(0).toString();
}

QHash<qint32, QVariant> OptionProperty::readOptions(const EntityBatch& batch) const
{
    QHash<qint32, QVariant> names;
    // The result of forEachRow is not passed on: after a failure the hash is empty, as if no
    // entity had an option, and the caller learns of it from batch.hasFailed().
    batch.forEachRow(m_batchSelectSql, {}, [&names](const OrvoSqlQuery& row) {
        // The first row of an entity, as the single read takes it.
        const qint32 entityId = row.value(0).toInt();
        if (!names.contains(entityId))
            names.insert(entityId, row.value(1).toString());
    });
    return names;
}

bool OptionProperty::writeOption(Session* session, qint32 entityId, const QVariant& value) const
{
    if (!databaseOf(session) || entityId < 1)
        return false;
    if (isNullValue(value))
        return removeOption(session, entityId);
    // No conversion is tried: the number 3 is taken neither as an option id nor as the name "3".
    if (value.userType() != QMetaType::QString)
        return false;
    const QString name = value.toString();
    if (name.isEmpty())
        return removeOption(session, entityId);
    // The lookup comes before any change, so an unknown name or a failed lookup, both 0, leaves
    // the stored option as it was.
    const qint32 id = optionId(session, name);
    return id > 0 && storeOption(session, entityId, id);
}

qint32 OptionProperty::optionId(Session* session, const QString& name) const
{
    Database* db = databaseOf(session);
    if (!db || name.isEmpty())
        return 0;
    OrvoSqlQuery query(db);
    if (!query.prepareReused(m_optionIdSql))
        return 0;
    query.addBindValue(name);
    if (!query.exec() || !query.next())
        return 0;
    return query.value(0).toInt();
}

// Checks only that the id is above 0, not that the list holds it; writeOption ensures that by
// taking the id from optionId.
bool OptionProperty::storeOption(Session* session, qint32 entityId, qint32 optionId) const
{
    Database* db = databaseOf(session);
    if (!db || entityId < 1 || optionId < 1)
        return false;
    OrvoSqlQuery query(db);
    if (!query.prepareReused(m_writeSql))
        return false;
    query.addBindValue(entityId);
    query.addBindValue(optionId);
    return query.exec();
}

// Removing an option that is not there succeeds too, as a DELETE without matching rows is no
// error.
bool OptionProperty::removeOption(Session* session, qint32 entityId) const
{
    Database* db = databaseOf(session);
    if (!db || entityId < 1)
        return false;
    OrvoSqlQuery query(db);
    if (!query.prepareReused(m_deleteSql))
        return false;
    query.addBindValue(entityId);
    return query.exec();
}

} // namespace AppServer
