#pragma once

#include "linktype.h"

#include <QHash>
#include <QList>
#include <QString>

namespace AppServer {

class Database;

// Process-wide holder of the declared link types and their translation into the rows of
// "field_relative_options": a forward type and its reverse share one option, so both give the
// same option row id and differ only in direction. The cache never creates option rows.
//
// Option row ids are read on first use and then answered from memory, kept apart by the file of
// the given Database: two servers of one process on two files never mix their ids nor drop
// each other's. A file replaced under the same path is not noticed that way: whoever opens a
// database calls clearDatabaseState(file).
//
// Threads: the link types are set on one thread before any reader starts and afterwards read
// without locks. dbIdFromType holds Database::m_mutex for its whole duration, which also
// guards the remembered ids; it may be called while the thread already holds the mutex.
class DbRelationCache
{
public:
    // Created on first use; lives until program exit.
    static DbRelationCache* instance();

    // Deletes the previous types and forgets the remembered option row ids, then takes
    // ownership of the newly allocated types. When two types share an id or a name, lookups
    // find the later one.
    void setLinkTypes(QList<LinkType*> types);
    // In the order set; owned by the cache until the next setLinkTypes.
    const QList<LinkType*>& linkTypes() const { return m_linkTypes; }

    // Forgets the remembered option row ids of every file (the link types stay).
    void clearDatabaseState();
    // The same for one database file only: to be called whenever that file is opened (or
    // replaced, or left), so nothing of a previous file at that path survives.
    void clearDatabaseState(const QString& file);

    // Declared types only; no database, no lock. Unknown ids or names give a null text, 0 or
    // LinkType::Forward. Names compare exactly (case-sensitive).
    QString linkTypeToName(qint32 linkType) const;
    qint32 linkTypeFromName(const QString& name) const;
    QString dbOptionFromType(qint32 linkType) const;
    LinkType::Direction directionFromType(qint32 linkType) const;

    // The "field_relative_options" id of the type's option; 0 when the option has no row, the
    // type is unknown or db has no connection. A 0 is not remembered, so the next call asks
    // again.
    qint32 dbIdFromType(qint32 linkType, Database* db);

private:
    DbRelationCache() = default;
    ~DbRelationCache();
    Q_DISABLE_COPY(DbRelationCache)

    QList<LinkType*> m_linkTypes;
    QHash<qint32, LinkType*> m_typesById;
    QHash<QString, LinkType*> m_typesByName;

    // Link type to option row id, by database file. Guarded by Database::m_mutex.
    QHash<QString, QHash<qint32, qint32>> m_dbIdsByFile;
};

} // namespace AppServer
