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
// Option row ids are read on first use and then answered from memory while the cache follows
// the same database file: every dbIdFromType first compares the file of the given Database
// with the file the remembered ids came from and drops them when it differs. A file replaced
// under the same path is not noticed that way: whoever opens a database calls
// clearDatabaseState().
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

    // Forgets the remembered option row ids (the link types stay). To be called whenever a
    // database is opened, so nothing of a previous file survives.
    void clearDatabaseState();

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

    // Expects Database::m_mutex held by the caller.
    bool followDatabase(Database* db);

    QList<LinkType*> m_linkTypes;
    QHash<qint32, LinkType*> m_typesById;
    QHash<QString, LinkType*> m_typesByName;

    // Guarded by Database::m_mutex.
    QString m_databaseFile;
    QHash<qint32, qint32> m_dbIds;
};

} // namespace AppServer
