/*
 * Translates group types to option names and, per database, to option ids. The name is the middle
 * step: dbNameFromType holds the one list of names, typeFromDbName searches it backwards, and
 * dbIdFromType looks the name up in the options table and remembers the id under the database's
 * file. Both clearDatabaseState calls drop remembered ids, so that the next request reads the
 * table again.
 */
#include "groupsemantics.h"

#include "db/database.h"
#include "db/orvosqlquery.h"

#include <QMutexLocker>
#include <QVariant>

namespace AppServer {

GroupSemantics* GroupSemantics::instance()
{
    static GroupSemantics semantics;
    return &semantics;
}

QString GroupSemantics::dbNameFromType(GroupType type)
{
    switch (type) {
    case Implicit:
        return QStringLiteral("implicit");
    case Role:
        return QStringLiteral("role");
    case Chat:
        return QStringLiteral("chat");
    default:
        return QString();
    }
}

GroupSemantics::GroupType GroupSemantics::typeFromDbName(const QString& name)
{
    for (GroupType type : {Implicit, Role, Chat}) {
        if (name == dbNameFromType(type))
            return type;
    }
    return None;
}

bool GroupSemantics::typeRequiresName(GroupType type)
{
    return type == Role;
}

int GroupSemantics::dbIdFromType(GroupType type, Database* db)
{
    if (type < None || type > Chat)
        return 0;
    const QString file = databaseFileOf(db);
    if (file.isEmpty())
        return 0;
    {
        QMutexLocker locker(&m_cacheMutex);
        // value() yields an empty hash for an unknown file and 0 for an unknown type, adding no
        // entry, so 0 means not cached.
        const int known = m_optionIdsByFile.value(file).value(type);
        if (known != 0)
            return known;
    }
    // The statement takes the database lock: holding ours meanwhile would deadlock against a
    // thread that holds the database lock (a transaction) and asks for a type.
    OrvoSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT id   FROM field_group_type_options  WHERE field_value = :value"));
    query.bindValue(QStringLiteral(":value"), dbNameFromType(type));
    if (!query.exec() || !query.next())
        return 0;
    const int id = query.value(0).toInt();
    // Two threads that both missed above each run the statement; the later insert replaces the
    // earlier one.
    QMutexLocker locker(&m_cacheMutex);
    m_optionIdsByFile[file].insert(type, id);
    return id;
}

void GroupSemantics::clearDatabaseState()
{
    QMutexLocker locker(&m_cacheMutex);
    m_optionIdsByFile.clear();
}

void GroupSemantics::clearDatabaseState(const QString& file)
{
    QMutexLocker locker(&m_cacheMutex);
    m_optionIdsByFile.remove(file);
}

} // namespace AppServer
