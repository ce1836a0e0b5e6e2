#include "icalcache.h"

#include "db/orvosqlquery.h"
#include "functions/serverclock.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/relationchanges.h"

#include "foundation/datetimeutils.h"

#include <QDebug>

namespace AppServer {

namespace {

// The entity types an export reads links of: a calendar's events, and the calendars of a
// project and of the projects below it.
bool icalCacheReadsLinksOf(qint32 entityType)
{
    return entityType == EntityTypeIds::Event || entityType == EntityTypeIds::Calendar;
}

} // namespace

ICalCache::ICalCache(Database* db)
    : m_database(db)
{
}

QString ICalCache::fresh(qint32 calendarId, const QDateTime& lastChange) const
{
    if (!m_database || !lastChange.isValid())
        return QString();
    OrvoSqlQuery cached(m_database);
    cached.prepare(QStringLiteral("SELECT field_value, field_time FROM cache_ical_data WHERE entity_id = ?"));
    cached.addBindValue(calendarId);
    if (!cached.exec() || !cached.next())
        return QString();
    const QDateTime made = utcDateTimeFromString(cached.value(1).toString());
    return made.isValid() && made > lastChange ? cached.value(0).toString() : QString();
}

bool ICalCache::keep(qint32 calendarId, const QString& text) const
{
    if (!m_database)
        return false;
    OrvoSqlQuery store(m_database);
    store.prepare(QStringLiteral("INSERT OR REPLACE INTO cache_ical_data (entity_id, field_value, field_time)"
                                 " VALUES (?, ?, ?)"));
    store.addBindValue(calendarId);
    store.addBindValue(text);
    store.addBindValue(utcDateTimeToString(ServerClock::nowUtc()));
    return store.exec();
}

bool ICalCache::clear() const
{
    if (!m_database)
        return false;
    OrvoSqlQuery drop(m_database);
    drop.prepare(QStringLiteral("DELETE FROM cache_ical_data"));
    return drop.exec();
}

bool ICalCache::concernsLinks(Database* db, const QString& srcGuid, const QStringList& targets)
{
    DbEntityCache* entities = DbEntityCache::instance();
    const qint32 source = entities->entityTypeIdFromGuid(srcGuid, db);
    if (icalCacheReadsLinksOf(source))
        return true;
    for (const QString& target : targets) {
        const qint32 type = entities->entityTypeIdFromGuid(target, db);
        if (icalCacheReadsLinksOf(type) || (source == EntityTypeIds::Project && type == EntityTypeIds::Project))
            return true;
    }
    return false;
}

bool ICalCache::concernsDeletion(Database* db, const QString& guid)
{
    const qint32 type = DbEntityCache::instance()->entityTypeIdFromGuid(guid, db);
    return icalCacheReadsLinksOf(type) || type == EntityTypeIds::Project;
}

void ICalCache::install(RelationChanges& changes)
{
    // Dropping every text rather than those of the calendars concerned: finding those would
    // mean walking the project tree above the old and the new place of what moved, and such
    // changes are rare next to the reads the cache saves.
    changes.linksChanged = [](Database* db, qint32, const QString& srcGuid, const QStringList& targets) {
        if (concernsLinks(db, srcGuid, targets) && !ICalCache(db).clear())
            qDebug() << Q_FUNC_INFO << "iCalendar texts not dropped after a link change of" << srcGuid;
    };
    changes.entityDeleted = [](Database* db, const QString& guid) {
        if (concernsDeletion(db, guid) && !ICalCache(db).clear())
            qDebug() << Q_FUNC_INFO << "iCalendar texts not dropped after deleting" << guid;
    };
}

} // namespace AppServer
