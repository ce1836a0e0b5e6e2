#include "entitybatch.h"

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/temporaryvaluetable.h"
#include "session/session.h"

namespace AppServer {

namespace {

// The ids as one JSON array text, which json_each turns back into rows.
QString jsonArrayOf(const QVector<qint32>& ids)
{
    QString text;
    text.reserve(ids.size() * 8 + 2);
    text.append(QLatin1Char('['));
    for (int i = 0; i < ids.size(); ++i) {
        if (i > 0)
            text.append(QLatin1Char(','));
        text.append(QString::number(ids.at(i)));
    }
    text.append(QLatin1Char(']'));
    return text;
}

} // namespace

EntityBatch::EntityBatch(Session* session, const QVector<qint32>& entityIds)
    : m_session(session)
{
    m_entityIds.reserve(entityIds.size());
    for (qint32 entityId : entityIds) {
        if (entityId > 0 && !m_index.contains(entityId)) {
            m_index.insert(entityId, m_entityIds.size());
            m_entityIds.append(entityId);
        }
    }
}

EntityBatch::~EntityBatch() = default;

QString EntityBatch::idTable() const
{
    Database* db = databaseOf(m_session);
    if (!db)
        return QString();
    if (!m_table) {
        m_table = std::make_unique<TemporaryValueTable>(db, QStringLiteral("INTEGER"));
        // An empty table would answer every statement with no rows, as if nothing were stored.
        if (!m_table->insertValues(QStringLiteral("SELECT value FROM json_each(?)"), {jsonArrayOf(m_entityIds)}))
            m_failed = true;
    }
    if (m_failed)
        return QString();
    return QLatin1Char('[') + m_table->name() + QLatin1Char(']');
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
    if (!query.prepare(sql, {{QStringLiteral("ids"), table}})) {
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
