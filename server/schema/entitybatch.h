#pragma once

#include <QHash>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QVector>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace AppServer {

class OrvoSqlQuery;
class Session;
class TemporaryValueTable;

// A set of entities whose properties are read together, so that a list of N objects costs one
// statement per property instead of N: the distinct ids above 0 in the order first given and,
// made on the first statement that needs it, a temporary table of them ("v INTEGER PRIMARY
// KEY") on the session's connection that every statement of the batch joins. The table is
// filled with one statement and dropped with the batch.
//
// Statements name the table by the token "$ids" (for example "... WHERE entity_id IN (SELECT v
// FROM $ids)"); everything else they hold is code-written, values from outside are bound.
// Rows come back for ids of the batch only as far as the statement restricts them so.
//
// A statement of the batch that fails (filling the table included) marks the batch as failed,
// and so may a batch read that fails in a step of its own: whoever reads through the batch
// then knows that absent values may be missing ones and reads entity by entity instead.
//
// For one thread, like the session it reads through; not copyable.
class EntityBatch
{
public:
    EntityBatch(Session* session, const QVector<qint32>& entityIds);
    ~EntityBatch();

    Session* session() const { return m_session; }
    const QVector<qint32>& entityIds() const { return m_entityIds; }
    bool isEmpty() const { return m_entityIds.isEmpty(); }
    bool contains(qint32 entityId) const { return m_index.contains(entityId); }

    // Runs sql with values bound in order and calls row for each row; false (and no row) when
    // the batch is empty, the session has no database or the statement fails (the query logs
    // that).
    bool forEachRow(const QString& sql, const QVariantList& values,
                    const std::function<void(const OrvoSqlQuery& row)>& row) const;
    // Column 1 of each row keyed by the entity id of column 0; of several rows of one id the
    // first counts, as for a single read's first row. Ids without a row are absent. Empty on
    // failure.
    QHash<qint32, QVariant> readValues(const QString& sql, const QVariantList& values = {}) const;

    // Whether a statement of the batch failed, or a reader said that it failed.
    bool hasFailed() const { return m_failed; }
    void markFailed() const { m_failed = true; }

private:
    Q_DISABLE_COPY(EntityBatch)

    // The table's quoted name, made and filled on the first call; empty without a database.
    QString idTable() const;

    Session* m_session = nullptr;
    QVector<qint32> m_entityIds;
    QHash<qint32, int> m_index;
    mutable std::unique_ptr<TemporaryValueTable> m_table;
    mutable bool m_failed = false;
};

} // namespace AppServer
