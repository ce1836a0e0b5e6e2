/*
 * Reads and writes single property values of one entity, partly with SQL on entity_data and the
 * field tables, partly through DbEntityCache and two fixed FieldValueProperty objects. Apart from
 * the id and administrator readers, the property functions first ask entityDatabase for the
 * session's database and stop without one: readers answer an invalid value, writers false. Writers
 * check the value's type and the entities it names before they change a table, so a value refused
 * by these checks leaves the stored one as it was.
 */
#include "baseproperties.h"

#include "applicationids.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqlsavepoint.h"
#include "dbentitycache.h"
#include "fieldvalueproperty.h"
#include "foundation/cryptoutil.h"
#include "foundation/datetimeutils.h"
#include "session/session.h"

#include <QColor>
#include <QDateTime>
#include <QSet>

namespace AppServer {

namespace {

// The common guard of the property functions: null for a missing session and for ids below 1, so a
// single null check in the caller covers both, along with a session that has no database.
Database* entityDatabase(Session* session, qint32 entityId)
{
    return session && entityId > 0 ? session->database() : nullptr;
}

// Compares the exact variant type, so numbers and byte arrays are refused instead of being
// converted to text.
bool isText(const QVariant& value)
{
    return value.userType() == QMetaType::QString;
}

// Runs sql with the values bound in order; the first column of the first row, or an invalid
// value when there is none or the statement fails (the query logs that).
QVariant firstValue(Database* db, const QString& sql, const QVariantList& values)
{
    OrvoSqlQuery query(db);
    if (!query.prepare(sql))
        return QVariant();
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec() || !query.next())
        return QVariant();
    return query.value(0);
}

// For statements without a result. The values fill the placeholders by position, so their order
// must follow the question marks in sql. True means that the statement ran, not that it changed a
// row: a DELETE that matches nothing succeeds too.
bool execute(Database* db, const QString& sql, const QVariantList& values)
{
    OrvoSqlQuery query(db);
    if (!query.prepare(sql))
        return false;
    for (const QVariant& value : values)
        query.addBindValue(value);
    return query.exec();
}

// Null texts of the database layer (missing rows) become invalid values.
QVariant textOrInvalid(const QVariant& value)
{
    const QString text = value.toString();
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// A missing row gives 0, because an invalid QVariant converts to 0; callers therefore test for ids
// below 1.
qint32 creatorId(Database* db, qint32 entityId)
{
    return firstValue(db, QStringLiteral("SELECT creator FROM entity_data WHERE entity_id = ?"), {entityId})
        .toInt();
}

// 0 when the session has no user guid; the cache is then not asked at all.
qint32 sessionUserId(Session* session, Database* db)
{
    const QString guid = session->userGuid();
    return guid.isEmpty() ? 0 : DbEntityCache::instance()->entityIdFromGuid(guid, db);
}

// Built on first use and shared by later calls. It lends the username functions the standard read
// and write of field_name_data, with the property id fixed at 0.
const FieldValueProperty& nameValue()
{
    static const FieldValueProperty property(0, QStringLiteral("name"), QStringLiteral("field_name_data"),
                                             FieldValueProperty::Standard);
    return property;
}

const FieldValueProperty& passwordValue()
{
    static const FieldValueProperty property(0, QStringLiteral("password"), QStringLiteral("field_password_data"),
                                             FieldValueProperty::Standard);
    return property;
}

} // namespace

// Echoes the id without looking it up, so a positive id is returned even if no entity has it.
QVariant readPropertyId(Session* session, qint32 entityId)
{
    Q_UNUSED(session)
    return entityId > 0 ? QVariant(entityId) : QVariant();
}

QVariant readPropertyDisplayId(Session* session, qint32 entityId)
{
    Database* db = entityDatabase(session, entityId);
    if (!db)
        return QVariant();
    const qint32 displayId = DbEntityCache::instance()->displayIdFromEntityId(entityId, db);
    return displayId > 0 ? QVariant(displayId) : QVariant();
}

// Joins entity_data to itself to turn the creator's id into its guid. The inner join yields no row
// when the creator does not exist, which reads as an invalid value, just like an entity that is
// missing.
QVariant readPropertyCreator(Session* session, qint32 entityId)
{
    Database* db = entityDatabase(session, entityId);
    if (!db)
        return QVariant();
    return textOrInvalid(firstValue(db,
                                    QStringLiteral("SELECT creator.guid  FROM entity_data AS entity  "
                                                   "JOIN entity_data AS creator ON creator.entity_id = entity.creator "
                                                   "WHERE entity.entity_id = ?"),
                                    {entityId}));
}

QVariant readPropertyCreatorType(Session* session, qint32 entityId)
{
    Database* db = entityDatabase(session, entityId);
    if (!db)
        return QVariant();
    // Goes from the entity to its creator's id by SQL, then through the cache to the creator's
    // type id and that type's name. Without a creator it stops before the cache is asked.
    const qint32 creator = creatorId(db, entityId);
    if (creator < 1)
        return QVariant();
    DbEntityCache* cache = DbEntityCache::instance();
    return textOrInvalid(cache->entityNameFromId(cache->entityTypeIdFromEntityId(creator, db)));
}

QVariant readPropertyCreationDate(Session* session, qint32 entityId)
{
    Database* db = entityDatabase(session, entityId);
    if (!db)
        return QVariant();
    const QString text =
        firstValue(db, QStringLiteral("SELECT creationdate FROM entity_data WHERE entity_id = ?"), {entityId})
            .toString();
    // Missing rows and unparsable texts both end up as an invalid date here, and callers get an
    // invalid value for it instead of a null date.
    const QDateTime date = utcDateTimeFromString(text);
    return date.isValid() ? QVariant(date) : QVariant();
}

QVariant readPropertyType(Session* session, qint32 entityId)
{
    Database* db = entityDatabase(session, entityId);
    if (!db)
        return QVariant();
    DbEntityCache* cache = DbEntityCache::instance();
    return textOrInvalid(cache->entityNameFromId(cache->entityTypeIdFromEntityId(entityId, db)));
}

QVariant readPropertyResponsibleUser(Session* session, qint32 entityId)
{
    Database* db = entityDatabase(session, entityId);
    if (!db)
        return QVariant();
    return textOrInvalid(firstValue(db,
                                    QStringLiteral("SELECT user.guid  FROM field_responsibleuser_data AS data  "
                                                   "JOIN entity_data AS user ON user.entity_id = data.field_value_id "
                                                   "WHERE data.entity_id = ?"),
                                    {entityId}));
}

// A null value and an empty text both remove the responsible user. Any other text must be the guid
// of an existing entity of the user type, otherwise nothing is written.
bool writePropertyResponsibleUser(Session* session, qint32 entityId, const QVariant& value)
{
    Database* db = entityDatabase(session, entityId);
    if (!db || (!isNullValue(value) && !isText(value)))
        return false;
    const QString guid = isNullValue(value) ? QString() : value.toString();
    if (guid.isEmpty())
        return execute(db, QStringLiteral("DELETE FROM field_responsibleuser_data WHERE entity_id = ?"), {entityId});
    DbEntityCache* cache = DbEntityCache::instance();
    const qint32 userId = cache->entityIdFromGuid(guid, db);
    // The cache answers with the application's type ids, so the comparison uses the EntityTypeIds
    // constant directly.
    if (userId < 1 || cache->entityTypeIdFromEntityId(userId, db) != EntityTypeIds::User)
        return false;
    return execute(db,
                   QStringLiteral("INSERT OR REPLACE INTO field_responsibleuser_data (  entity_id,  field_value_id ) "
                                  "VALUES (  ?,  ? )"),
                   {entityId, userId});
}

QVariant readPropertyColor(Session* session, qint32 entityId)
{
    Database* db = entityDatabase(session, entityId);
    if (!db)
        return QVariant();
    const QVariant stored =
        firstValue(db, QStringLiteral("SELECT field_value FROM field_color_data WHERE entity_id = ?"), {entityId});
    // An entity without a row and one with a stored null both count as having no colour.
    if (isNullValue(stored))
        return QVariant();
    QRgb rgba = static_cast<QRgb>(stored.toLongLong());
    // Plain RGB numbers carry no alpha; a fully transparent label colour is never meant.
    if (qAlpha(rgba) == 0)
        rgba |= 0xff000000u;
    // The alpha part appears in the text only when it matters: a stored 16711680 (0x00ff0000) was
    // made opaque above and gives "#ff0000", while 0x80ff0000 keeps its alpha and gives
    // "#80ff0000".
    const QColor color = QColor::fromRgba(rgba);
    return color.name(color.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb);
}

bool writePropertyColor(Session* session, qint32 entityId, const QVariant& value)
{
    Database* db = entityDatabase(session, entityId);
    if (!db || (!isNullValue(value) && !isText(value)))
        return false;
    // Surrounding blanks are dropped first, so a text of blanks alone clears the colour just as
    // null does.
    const QString text = isNullValue(value) ? QString() : value.toString().trimmed();
    if (text.isEmpty())
        return execute(db, QStringLiteral("DELETE FROM field_color_data WHERE entity_id = ?"), {entityId});
    // QColor understands names as well as hex forms; a text it cannot parse is refused and the
    // stored colour stays.
    const QColor color(text);
    if (!color.isValid())
        return false;
    // The colour is stored as an unsigned number including alpha: "red" is 0xffff0000, that is
    // 4294901760. This exceeds a signed 32-bit integer, hence the qint64; the reader's cast back
    // to QRgb restores the same bits.
    return execute(db,
                   QStringLiteral("INSERT OR REPLACE INTO field_color_data (  entity_id,  field_value ) VALUES (  ?,  ? )"),
                   {entityId, static_cast<qint64>(color.rgba())});
}

// Null and empty passwords are refused, so unlike the colour or the responsible user a password
// cannot be cleared this way.
bool writePropertyPassword(Session* session, qint32 entityId, const QVariant& value)
{
    Database* db = entityDatabase(session, entityId);
    if (!db || !isText(value) || value.toString().isEmpty())
        return false;
    // The guid is an input of the hash, so whoever checks a password must hash it with the same
    // guid. An entity without a guid gets no password.
    const QString guid = DbEntityCache::instance()->guidFromEntityId(entityId, db);
    if (guid.isEmpty())
        return false;
    return passwordValue().writeFieldValueStandard(session, entityId,
                                                   CryptoUtil::bigShuffleHash(guid, value.toString()));
}

// Compares with the fixed administrator id and reads nothing: entity 1 gives true, entity 2 false,
// and 0 an invalid value.
QVariant readPropertyIsAdmin(Session* session, qint32 entityId)
{
    Q_UNUSED(session)
    return entityId > 0 ? QVariant(entityId == AdministratorEntityId) : QVariant();
}

QVariant readPropertyUsername(Session* session, qint32 entityId)
{
    // The database is needed only as a check here; the field object does the reading through the
    // session.
    if (!entityDatabase(session, entityId))
        return QVariant();
    return nameValue().readFieldValueStandard(session, entityId);
}

bool writePropertyUsername(Session* session, qint32 entityId, const QVariant& value)
{
    Database* db = entityDatabase(session, entityId);
    if (!db || !isText(value) || value.toString().isEmpty())
        return false;
    // The SQL below compares with the entity_type column, which holds the database's own
    // numbering, so the application's user type id has to be translated first.
    const qint32 userType = DbEntityCache::instance()->dbIdFromEntityType(EntityTypeIds::User, db);
    // Looks for another user holding the name. The entity itself is excluded, so writing its
    // present name again is accepted; deleted users and entities of other types do not block a
    // name either.
    const QVariant taken = firstValue(db,
                                      QStringLiteral("SELECT name.entity_id  FROM field_name_data AS name  "
                                                     "JOIN entity_data AS user ON user.entity_id = name.entity_id "
                                                     "WHERE name.field_value = ? AND name.entity_id <> ? "
                                                     "AND user.entity_type = ? AND user.deleted = 0 LIMIT 1"),
                                      {value.toString(), entityId, userType});
    if (taken.isValid())
        return false;
    return nameValue().writeFieldValueStandard(session, entityId, value.toString());
}

// Reads the file relation backwards: the given entity is the value of the row, and the entity that
// owns the row is the parent. One holder is returned even if several rows name the file.
QVariant readPropertyFileParent(Session* session, qint32 entityId)
{
    Database* db = entityDatabase(session, entityId);
    if (!db)
        return QVariant();
    return textOrInvalid(firstValue(db,
                                    QStringLiteral("SELECT holder.guid  FROM field_file_data AS data  "
                                                   "JOIN entity_data AS holder ON holder.entity_id = data.entity_id "
                                                   "WHERE data.field_value_id = ? LIMIT 1"),
                                    {entityId}));
}

QVariant readPropertyLastModifiedTimePrivate(Session* session, qint32 entityId)
{
    Database* db = entityDatabase(session, entityId);
    if (!db)
        return QVariant();
    // The time is kept per writer, so the same entity gives different answers in the sessions of
    // different users, and a session without a user gets none.
    const qint32 userId = sessionUserId(session, db);
    if (userId < 1)
        return QVariant();
    const QDateTime time = utcDateTimeFromString(
        firstValue(db,
                   QStringLiteral("SELECT field_value FROM field_lastmodifiedtime_private_data "
                                  "WHERE entity_id = ? AND writer_id = ?"),
                   {entityId, userId})
            .toString());
    return time.isValid() ? QVariant(time) : QVariant();
}

// An entity without tags gives a valid empty list, while an invalid value means that the database
// was missing or the statement failed. Deleted tags are left out, and ordering by tag id keeps the
// sequence the same between reads.
QVariant readPropertyTags(Session* session, qint32 entityId)
{
    Database* db = entityDatabase(session, entityId);
    if (!db)
        return QVariant();
    OrvoSqlQuery query(db);
    if (!query.prepare(QStringLiteral("SELECT tag.guid  FROM field_tag_data AS data  "
                                      "JOIN entity_data AS tag ON tag.entity_id = data.field_value_id "
                                      "WHERE data.entity_id = ? AND tag.deleted = 0 ORDER BY tag.entity_id")))
        return QVariant();
    query.addBindValue(entityId);
    if (!query.exec())
        return QVariant();
    QVariantList guids;
    while (query.next())
        guids.append(query.value(0).toString());
    return guids;
}

// Replaces the whole set of tags; null and an empty list both remove them all, including rows of
// deleted tags that readPropertyTags does not show.
bool writePropertyTags(Session* session, qint32 entityId, const QVariant& value)
{
    Database* db = entityDatabase(session, entityId);
    if (!db)
        return false;
    // Both list types convert with toList below. A single text is refused and not taken as a list
    // of one.
    if (!isNullValue(value) && value.userType() != QMetaType::QVariantList
        && value.userType() != QMetaType::QStringList)
        return false;

    // Every guid is resolved before the first write, so one entry that is not text or not a tag
    // rejects the whole list with the rows untouched.
    DbEntityCache* cache = DbEntityCache::instance();
    QList<qint32> tagIds;
    QSet<qint32> seen;
    const QVariantList items = isNullValue(value) ? QVariantList() : value.toList();
    for (const QVariant& item : items) {
        if (!isText(item))
            return false;
        const qint32 tagId = cache->entityIdFromGuid(item.toString(), db);
        if (tagId < 1 || cache->entityTypeIdFromEntityId(tagId, db) != EntityTypeIds::Tag)
            return false;
        // Duplicates are recognised by entity id and the first occurrence is kept: the tags A, B,
        // A become two rows, A and B.
        if (!seen.contains(tagId)) {
            seen.insert(tagId);
            tagIds.append(tagId);
        }
    }

    // The delete and the inserts belong together, since a stop in between would lose tags. The
    // savepoint is committed only after the last insert; each earlier return leaves it
    // uncommitted.
    SqlSavepoint savepoint(db);
    if (!savepoint.isActive()
        || !execute(db, QStringLiteral("DELETE FROM field_tag_data WHERE entity_id = ?"), {entityId}))
        return false;
    for (qint32 tagId : qAsConst(tagIds)) {
        if (!execute(db, QStringLiteral("INSERT INTO field_tag_data (  entity_id,  field_value_id ) VALUES (  ?,  ? )"),
                     {entityId, tagId}))
            return false;
    }
    return savepoint.commit();
}

} // namespace AppServer
