#include "entitybatch.h"

#include "db/database.h"
#include "db/idarray.h"
#include "db/orvosqlquery.h"
#include "foundation/textutils.h"
#include "session/session.h"

#include <QDebug>
#include <QSqlError>

namespace AppServer {

namespace {

// Batches alive on this thread: the next one takes the table of this level.
thread_local int t_liveBatches = 0;

QString tableOfLevel(int level)
{
    return QStringLiteral("temp.entity_batch_%1").arg(level);
}

// Runs a statement of fixed text (made from the level alone) through the kept statements.
bool runKept(Database* db, const QString& sql, const QVariantList& values = {})
{
    OrvoSqlQuery query(db);
    if (!query.prepareReused(sql))
        return false;
    for (const QVariant& value : values)
        query.addBindValue(value);
    return query.exec();
}

} // namespace

EntityBatch::EntityBatch(Session* session, const QVector<qint32>& entityIds)
    : m_session(session)
    , m_level(t_liveBatches++)
{
    m_entityIds.reserve(entityIds.size());
    for (qint32 entityId : entityIds) {
        if (entityId > 0 && !m_index.contains(entityId)) {
            m_index.insert(entityId, m_entityIds.size());
            m_entityIds.append(entityId);
        }
    }
}

EntityBatch::~EntityBatch()
{
    --t_liveBatches;
    // The next batch of this level empties the table before it fills it, so a failure here
    // only keeps the rows a little longer.
    if (m_filledOn)
        runKept(m_filledOn, QStringLiteral("DELETE FROM %1").arg(tableOfLevel(m_level)));
}

QString EntityBatch::idTable() const
{
    Database* db = databaseOf(m_session);
    if (!db)
        return QString();
    if (!m_filledOn && !m_failed) {
        if (fillTable(db))
            m_filledOn = db;
        else
            m_failed = true;
    }
    if (m_failed)
        return QString();
    return tableOfLevel(m_level);
}

bool EntityBatch::fillTable(Database* db) const
{
    const QString table = tableOfLevel(m_level);
    // An empty table would answer every statement with no rows, as if nothing were stored; rows
    // a batch before could not clear would answer for entities outside this one.
    return runKept(db, QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (v INTEGER PRIMARY KEY)").arg(table))
           && runKept(db, QStringLiteral("DELETE FROM %1").arg(table))
           && runKept(db, QStringLiteral("INSERT INTO %1 (v) SELECT value FROM json_each(?)").arg(table),
                      {idArrayText(m_entityIds)});
}

bool EntityBatch::forEachRow(const QString& sql, const QVariantList& values,
                             const std::function<void(const OrvoSqlQuery& row)>& row) const
{
    if (m_entityIds.isEmpty())
        return false;
    const QString table = idTable();
    if (table.isEmpty())
        return false;
    OrvoSqlQuery query(m_session->database());
    if (!query.prepareReused(replaceTokens(sql, {{QStringLiteral("ids"), table}}))) {
        qDebug() << "[SQL ERROR] EntityBatch::forEachRow prepare failed" << query.lastError();
        m_failed = true;
        return false;
    }
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        m_failed = true;
        return false;
    }
    while (query.next())
        row(query);
    return true;
}

QHash<qint32, QVariant> EntityBatch::readValues(const QString& sql, const QVariantList& values) const
{
    QHash<qint32, QVariant> result;
    result.reserve(m_entityIds.size());
    forEachRow(sql, values, [&result](const OrvoSqlQuery& row) {
        const qint32 entityId = row.value(0).toInt();
        if (!result.contains(entityId))
            result.insert(entityId, row.value(1));
    });
    return result;
}

} // namespace AppServer
