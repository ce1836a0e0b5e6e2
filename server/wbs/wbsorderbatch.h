#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

namespace AppServer {

class Database;

// The branch and child orders of one work-breakdown save, however many nodes it merges: the
// stored orderings of all its nodes read with one statement, merged in memory exactly as
// OrderStore::mergeOrderData would merge them one after another (a later merge of an ordering
// sees what the earlier ones made of it), and written back with two statements, one for the rows
// that leave and one for the rows that are new or change their position. Rows a merge leaves as
// they were are not written at all.
//
// read() may run outside a transaction; merge() and write() belong in the save's transaction, and
// only while nothing was committed since read() began (the caller checks, and reads again inside
// the transaction otherwise). Made per save on the session's thread; holds db (not owned). Not
// copyable.
class WbsOrderBatch
{
public:
    explicit WbsOrderBatch(Database* db);

    // Reads the stored orderings of the owners under the options, replacing what was read or
    // merged before; false when the statement failed.
    bool read(const QStringList& owners, const QList<qint32>& options);
    // Merges guids into the ordering of owner (read before) as mergeOrderData does; an empty list
    // changes nothing.
    void merge(const QString& owner, const QStringList& guids, qint32 option, qint32 subcontext);
    // Writes what the merges changed; false when a statement failed (the caller's transaction then
    // rolls the rows back).
    bool write();

private:
    Q_DISABLE_COPY(WbsOrderBatch)

    // A stored row of an entity: its position and rowid.
    struct StoredRow
    {
        qint64 position = 0;
        qint64 row = 0;
    };
    // The place a merge gave an entity: its position and guid (empty for no entity).
    struct Place
    {
        qint64 position = 0;
        QString guid;
    };
    // One ordering: its stored rows and, once merged, the places it is to have. Three containers,
    // not more: a large save holds thousands of orderings, and making and freeing them counted.
    struct Ordering
    {
        // Guid (empty for an entry without entity) by position, as getOrderData reads them.
        QMap<qint64, QString> storedGuids;
        // Entity id to its stored row.
        QHash<qint32, StoredRow> stored;
        bool merged = false;
        // Entity id to its place after the merges.
        QHash<qint32, Place> places;
    };
    using Key = QPair<qint32, qint32>;

    // The ordering as it reads now: stored, or as the last merge left it.
    static QStringList current(const Ordering& ordering);
    QString rowsToWrite() const;
    QString rowsToDelete() const;

    Database* m_db;
    // Owner guid, then relation option and subcontext.
    QHash<QString, QHash<Key, Ordering>> m_orderings;
};

} // namespace AppServer
