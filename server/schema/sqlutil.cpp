/*
 * Creates, finds, soft-deletes and time-stamps entity rows. Callers pass guids and application
 * type ids; these go through the entity cache to become database ids, and an id of 0 ends the
 * operation before anything is written. Both creation entries end in insertEntity(), both touch
 * entries in touch(), and the name lookups in byName(). The prepared statements share m_cache, and
 * the touches share m_modificationTime, which the first effective touch fixes.
 */
#include "sqlutil.h"

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/preparedquery.h"

#include "applicationids.h"
#include "dbentitycache.h"
#include "propertyaccess.h"
#include "relationchanges.h"
#include "session/session.h"

#include "foundation/datetimeutils.h"

#include <QUuid>

namespace AppServer {
namespace Utility {

namespace {

// These are application ids, so they are compared with what the entity cache returns and never
// bound into SQL as database ids.
constexpr qint32 TaskEntityType = 7;
constexpr qint32 TaskBundle = 5;
constexpr qint32 TaskParentProjectProperty = 47;

const char* const PublicModificationTable = "field_lastmodifiedtime_data";
const char* const PrivateModificationTable = "field_lastmodifiedtime_private_data";

DbEntityCache* entityCache()
{
    return DbEntityCache::instance();
}

} // namespace

// m_session stays null here, so touching a task through such a helper leaves its parent project
// alone.
SqlUtil::SqlUtil(Database* db)
    : m_database(db)
    , m_clock(&QDateTime::currentDateTimeUtc)
{
}

// A null session leaves the database null as well.
SqlUtil::SqlUtil(Session* session)
    : m_database(session ? session->database() : nullptr)
    , m_session(session)
    , m_clock(&QDateTime::currentDateTimeUtc)
{
}

// The cache goes with the helper, and with it every hold on the database mutex.
SqlUtil::~SqlUtil() = default;

void SqlUtil::setClock(Clock clock)
{
    // Calling an empty std::function throws, so an empty clock restores the system time and now()
    // can call m_clock unchecked.
    m_clock = clock ? std::move(clock) : Clock(&QDateTime::currentDateTimeUtc);
}

qint32 SqlUtil::resolveGuidToDbId(const QString& guid) const
{
    return entityCache()->entityIdFromGuid(guid, m_database);
}

QString SqlUtil::createEntity(Session* session, qint32 entityTypeId, QString* creationDate,
                              qint32* creatorId, const QString& creatorGuid)
{
    return insertEntity(session, entityTypeId, newGuid(), creationDate, creatorId, creatorGuid);
}

QString SqlUtil::createEntityWithGuid(Session* session, qint32 entityTypeId, const QString& guid)
{
    // The round trip through QUuid accepts only the canonical spelling: text that does not parse
    // becomes the null UUID and compares unequal, as does a guid in upper case or without braces.
    // This keeps one entity from being stored under two spellings.
    if (QUuid(guid).toString() != guid || resolveGuidToDbId(guid) != 0)
        return QString();
    return insertEntity(session, entityTypeId, guid, nullptr, nullptr, QString());
}

QString SqlUtil::insertEntity(Session* session, qint32 entityTypeId, const QString& guid, QString* creationDate,
                              qint32* creatorId, const QString& creatorGuid)
{
    // A given creator takes precedence over the session's user. If it resolves to no entity the
    // creation stops; there is no fallback to the administrator.
    const QString creator = creatorGuid.isEmpty() ? defaultCreatorGuid(session) : creatorGuid;
    const qint32 creatorEntityId = resolveGuidToDbId(creator);
    if (creatorEntityId == 0)
        return QString();

    const QString typeName = entityCache()->entityNameFromId(entityTypeId);
    if (typeName.isEmpty())
        return QString();

    // Taken once, so that the stored date and the one handed to the caller are identical.
    const QString created = now();

    // Placeholders 0 to 2 fill the SELECT list and 3 the WHERE clause. Selecting from types_entity
    // by name turns the application type into the database's own type id within the insert itself.
    PreparedQuery insert(m_database, m_cache,
                         QStringLiteral("INSERT INTO entity_data (entity_type, guid, creator, creationdate)  "
                                        "SELECT id, ?, ?, ?   FROM types_entity  WHERE entity_type=?"));
    insert.bindValue(0, guid);
    insert.bindValue(1, creatorEntityId);
    insert.bindValue(2, created);
    insert.bindValue(3, typeName);
    // A declared type without its "types_entity" row selects nothing to insert, which SQLite
    // reports as success: without the row count the caller would get a guid of no entity.
    if (!insert.exec() || insert.numRowsAffected() != 1)
        return QString();
    // Read before the display id is inserted, because SQLite remembers only the latest row id of a
    // connection.
    const QVariant newEntityId = insert.lastInsertId();

    // The output values are set only past this point; a failed creation leaves the caller's
    // variables as they were.
    if (creationDate)
        *creationDate = created;
    if (creatorId)
        *creatorId = creatorEntityId;

    if (entityCache()->typeHasDisplayId(entityTypeId)) {
        // The table's own key counter hands out the display id.
        PreparedQuery displayId(m_database, m_cache,
                                QStringLiteral("INSERT INTO field_displayid_data (entity_id) VALUES (?)"));
        displayId.bindValue(0, newEntityId);
        displayId.exec();
    }
    return guid;
}

bool SqlUtil::isLiveEntity(const QString& guid, qint32 entityTypeId)
{
    // The type is compared through the cache, but the deleted flag is read from the table, because
    // a guid still resolves after a soft delete.
    if (!m_database || guid.isEmpty())
        return false;
    if (entityTypeId != 0 && entityCache()->entityTypeIdFromGuid(guid, m_database) != entityTypeId)
        return false;
    PreparedQuery query(m_database, m_cache, QStringLiteral("SELECT 1 FROM entity_data WHERE guid = ? AND deleted = 0"));
    query.bindValue(0, guid);
    return query.exec() && query.next();
}

bool SqlUtil::markAsDeleted(const QString& guid)
{
    const qint32 entityId = resolveGuidToDbId(guid);
    if (entityId == 0)
        return false;
    PreparedQuery update(m_database, m_cache,
                         QStringLiteral("UPDATE entity_data   SET deleted = 1 WHERE entity_id = ?"));
    update.bindValue(0, entityId);
    if (!update.exec())
        return false;
    // Reported only once the update has succeeded. Since deleted entities still resolve, a second
    // call for the same guid updates and reports again and returns true.
    RelationChanges::instance()->reportDeleted(m_database, guid);
    return true;
}

void SqlUtil::touchEntity(const QString& guid, const QString& writerGuid, bool privateOnly)
{
    touch(guid, writerGuid, privateOnly, true);
}

// Resolves both guids before the first write, so an unknown entity or writer leaves every row and
// the shared time untouched.
void SqlUtil::touch(const QString& guid, const QString& writerGuid, bool privateOnly, bool parentProject)
{
    const qint32 entityId = resolveGuidToDbId(guid);
    if (entityId == 0)
        return;
    // No writer means the server itself, booked to the administrator; a writer that is named
    // but unknown is not booked to anyone else.
    qint32 writerId = AdministratorEntityId;
    if (!writerGuid.isEmpty()) {
        writerId = resolveGuidToDbId(writerGuid);
        if (writerId == 0)
            return;
    }

    // Set once per helper: with touches at 10:00:00 and 10:00:05, both store 10:00:00. Related
    // changes of one request thus carry equal times.
    if (m_modificationTime.isEmpty())
        m_modificationTime = now();

    if (!privateOnly)
        writeModificationRow(QLatin1String(PublicModificationTable), entityId, writerId);
    writeModificationRow(QLatin1String(PrivateModificationTable), entityId, writerId);

    // The session is required because the parent project is read through PropertyAccess, which
    // works on a session.
    if (m_session && parentProject
        && entityCache()->entityTypeIdFromEntityId(entityId, m_database) == TaskEntityType)
        touchParentProject(entityId, writerId);
}

void SqlUtil::touchCreatedEntity(const QString& guid, const QString& writerGuid)
{
    touch(guid, writerGuid, false, false);
}

QString SqlUtil::guidFromName(const QString& name, qint32 entityTypeId)
{
    return firstByName(QStringLiteral("guid"), name, entityTypeId).toString();
}

qint32 SqlUtil::entityIdFromName(const QString& name, qint32 entityTypeId)
{
    // The column is qualified because both joined tables have an entity_id; a bare name would be
    // ambiguous to SQLite.
    return firstByName(QStringLiteral("entity_data.entity_id"), name, entityTypeId).toInt();
}

QString SqlUtil::defaultCreatorGuid(Session* session) const
{
    // A session without a signed-in user (server-internal work) creates as the administrator.
    if (session) {
        const QString user = session->userGuid();
        if (!user.isEmpty())
            return user;
    }
    OrvoSqlQuery query(m_database);
    query.prepare(QStringLiteral("SELECT guid FROM entity_data WHERE entity_id = 1"));
    return m_database ? m_database->stringQuery(query) : QString();
}

QString SqlUtil::newGuid() const
{
    QString guid;
    // Draws again while the guid already belongs to an entity, so the caller gets one that is
    // free.
    do {
        guid = QUuid::createUuid().toString();
    } while (resolveGuidToDbId(guid) != 0);
    return guid;
}

QString SqlUtil::now() const
{
    // The conversion lets a replaced clock return any time zone: 14:00 at +02:00 is written as
    // 12:00.
    return utcDateTimeToString(m_clock().toUTC());
}

QVariant SqlUtil::firstByName(const QString& column, const QString& name, qint32 entityTypeId)
{
    const QVariantList values = byName(column, name, entityTypeId, 1);
    // An invalid QVariant becomes a null text through toString() and 0 through toInt(), which are
    // the "not found" results of the two public lookups.
    return values.isEmpty() ? QVariant() : values.first();
}

QStringList SqlUtil::guidsFromName(const QString& name, qint32 entityTypeId)
{
    QStringList guids;
    for (const QVariant& value : byName(QStringLiteral("guid"), name, entityTypeId, -1))
        guids.append(value.toString());
    return guids;
}

QVariantList SqlUtil::byName(const QString& column, const QString& name, qint32 entityTypeId, int limit)
{
    QVariantList values;
    const qint32 dbType = entityCache()->dbIdFromEntityType(entityTypeId, m_database);
    if (dbType == 0)
        return values;
    // SQL parameters cannot stand for identifiers, so the column is substituted into the text and
    // must come from code, while the name is bound as data. SQLite treats a negative LIMIT as no
    // limit, which is how guidsFromName() gets every match with -1.
    PreparedQuery query(m_database, m_cache,
                        QStringLiteral("SELECT $column  FROM entity_data       JOIN       field_name_data "
                                       "ON field_name_data.entity_id = entity_data.entity_id AND"
                                       "                          field_name_data.field_value = :name "
                                       "WHERE entity_data.entity_type = :type AND        entity_data.deleted = 0 "
                                       "ORDER BY entity_data.entity_id LIMIT :limit"),
                        {{QStringLiteral("column"), column}});
    query.bindValue(QStringLiteral(":name"), name);
    query.bindValue(QStringLiteral(":type"), dbType);
    query.bindValue(QStringLiteral(":limit"), limit);
    if (!query.exec())
        return values;
    while (query.next())
        values.append(query.value(0));
    return values;
}

void SqlUtil::writeModificationRow(const QString& table, qint32 entityId, qint32 writerId)
{
    // REPLACE lets a repeated touch overwrite a conflicting row instead of failing. The caller
    // must have set m_modificationTime first, as touch() does.
    PreparedQuery write(m_database, m_cache,
                        QStringLiteral("INSERT OR REPLACE INTO $table (  entity_id,  field_value,  writer_id ) "
                                       "VALUES (  ?,  ?,  ? )"),
                        {{QStringLiteral("table"), table}});
    write.bindValue(0, entityId);
    write.bindValue(1, m_modificationTime);
    // Ids below the administrator's are raised to it: with administrator 1, a writer 0 is stored
    // as 1 and a writer 12 stays 12.
    write.bindValue(2, qMax(writerId, AdministratorEntityId));
    write.exec();
}

void SqlUtil::touchParentProject(qint32 taskId, qint32 writerId)
{
    PropertyAccess access(m_session, TaskBundle, PropertyAccess::Local);
    // The access must be placed on the task before the property can be read from it.
    if (!access.setEntityId(taskId))
        return;
    const QString projectGuid = access.readValue(TaskParentProjectProperty).toString();
    if (projectGuid.isEmpty())
        return;
    // Only the writer's own view of the project changes; its public row stays.
    const qint32 projectId = resolveGuidToDbId(projectGuid);
    // Writes the row directly instead of calling touch(), which would also need a guid for the
    // writer.
    if (projectId != 0)
        writeModificationRow(QLatin1String(PrivateModificationTable), projectId, writerId);
}

} // namespace Utility
} // namespace AppServer
