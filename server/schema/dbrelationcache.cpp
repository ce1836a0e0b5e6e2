/*
 * Holds the declared link types and translates them to names, option texts, directions and the ids
 * of the matching rows in field_relative_options. Declared types are looked up without a lock,
 * while the row ids are read on demand, kept per database file and guarded by DatabaseLocker.
 */
#include "dbrelationcache.h"

#include "db/database.h"
#include "db/orvosqlquery.h"

#include <QSqlDatabase>
#include <QVariant>

namespace AppServer {

namespace {
const QString OptionIdSql =
    QStringLiteral("SELECT id  FROM field_relative_options WHERE field_value = :optionName");

} // namespace

DbRelationCache::~DbRelationCache()
{
    qDeleteAll(m_linkTypes);
}

DbRelationCache* DbRelationCache::instance()
{
    static DbRelationCache cache;
    return &cache;
}

void DbRelationCache::setLinkTypes(QList<LinkType*> types)
{
    // The lookup tables point into m_linkTypes and are emptied before the types are deleted. Row
    // ids go too, since they are keyed by the previous link type ids.
    m_typesById.clear();
    clearDatabaseState();
    m_typesByName.clear();
    qDeleteAll(m_linkTypes);
    m_linkTypes = std::move(types);
    for (LinkType* type : qAsConst(m_linkTypes)) {
        m_typesById.insert(type->id, type);
        m_typesByName.insert(type->name, type);
    }
}

void DbRelationCache::clearDatabaseState()
{
    DatabaseLocker locker;
    m_dbIdsByFile.clear();
}

void DbRelationCache::clearDatabaseState(const QString& file)
{
    DatabaseLocker locker;
    m_dbIdsByFile.remove(file);
}

QString DbRelationCache::linkTypeToName(qint32 linkType) const
{
    const LinkType* type = m_typesById.value(linkType, nullptr);
    return type ? type->name : QString();
}

qint32 DbRelationCache::linkTypeFromName(const QString& name) const
{
    const LinkType* type = m_typesByName.value(name, nullptr);
    return type ? type->id : 0;
}

QString DbRelationCache::dbOptionFromType(qint32 linkType) const
{
    const LinkType* type = m_typesById.value(linkType, nullptr);
    return type ? type->dbOption : QString();
}

// An unknown link type also answers Forward, so the result alone does not show whether the type is
// declared.
LinkType::Direction DbRelationCache::directionFromType(qint32 linkType) const
{
    const LinkType* type = m_typesById.value(linkType, nullptr);
    return type ? type->direction : LinkType::Forward;
}

qint32 DbRelationCache::dbIdFromType(qint32 linkType, Database* db)
{
    DatabaseLocker locker;
    const QString file = databaseFileOf(db);
    if (file.isEmpty())
        return 0;
    // value() copies the file's table, or gives an empty one without adding an entry for the file.
    // The iterator below points into this copy.
    const QHash<qint32, qint32> known = m_dbIdsByFile.value(file);
    const auto found = known.constFind(linkType);
    if (found != known.constEnd())
        return found.value();

    // An undeclared type binds a null option, which matches no row.
    OrvoSqlQuery query(db);
    query.prepare(OptionIdSql);
    query.bindValue(QStringLiteral(":optionName"), dbOptionFromType(linkType));
    if (!query.exec() || !query.next())
        return 0;

    const qint32 dbId = query.value(0).toInt();
    // Only rows that were found are stored. Two link types with the same option text get the same
    // row id, each under its own key.
    m_dbIdsByFile[file].insert(linkType, dbId);
    return dbId;
}

} // namespace AppServer
