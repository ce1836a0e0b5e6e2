#pragma once

#include <QHash>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QVector>
#include <QtGlobal>

#include <functional>

namespace AppServer {

class Database;
class OrvoSqlQuery;
class Session;

// A set of entities whose properties are read together, so that a list of N objects costs one
// statement per property instead of N: the distinct ids above 0 in the order first given and,
// filled on the first statement that needs it, a temporary table of them ("v INTEGER PRIMARY
// KEY") on the session's connection that every statement of the batch joins. The table is
// filled with one statement and emptied with the batch.
//
// The table stays on the connection from one batch to the next, one per level of batches alive
// at once on the thread (a batch read may open a batch of its own): a table made and dropped per
// batch changed the connection's schema each time, so that SQLite compiled every statement kept
// for reuse anew, and no statement of a batch could be kept itself. With a fixed name the
// statements of a batch are kept like any hot read (OrvoSqlQuery::prepareReused).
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

    // The table's name, made if missing and filled on the first call; empty without a database
    // or when filling it failed.
    QString idTable() const;
    bool fillTable(Database* db) const;

    Session* m_session = nullptr;
    QVector<qint32> m_entityIds;
    QHash<qint32, int> m_index;
    // The level of this batch among those alive on the thread, which names its table.
    int m_level = 0;
    // The connection whose table holds the ids, once filled; emptied through it at the end.
    mutable Database* m_filledOn = nullptr;
    mutable bool m_failed = false;
};

} // namespace AppServer
