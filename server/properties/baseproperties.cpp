/*
 * Computes the property values of stored entities and writes back those that can be changed.
 * Single reads take a session and an entity id, get the database from the session, and answer from
 * a statement, the shared DbEntityCache, or the link, file and tag stores. Batch reads fetch for a
 * whole EntityBatch, give back a map keyed by entity id, and several of them report a failed
 * helper through markFailed on that batch. Writes answer false for a value they refuse. In the
 * link reads, ids are first turned into guids, because the link store works on guids.
 */
#include "baseproperties.h"

#include "access/accessvalidator.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqlsavepoint.h"
#include "files/dbfile.h"
#include "files/fileserver.h"
#include "foundation/colortext.h"
#include "foundation/cryptoutil.h"
#include "foundation/datetimeutils.h"
#include "foundation/textutils.h"
#include "links/linkserver.h"
#include "relations/entitylinks.h"
#include "relations/linkbatch.h"
#include "relations/linkchains.h"
#include "relations/orderstore.h"
#include "schema/dbrelationcache.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/entitybatch.h"
#include "schema/fieldvalueproperty.h"
#include "session/session.h"
#include "tags/tagserversharedfunctionality.h"
#include "users/userfilecontexts.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

namespace AppServer {

namespace {

// Joins three failures into one null result: no session, an id below 1, and a session whose
// database is null. Callers therefore need a single test before they use the session or the id.
Database* entityDatabase(Session* session, qint32 entityId)
{
    return session && entityId > 0 ? session->database() : nullptr;
}

// Compares the exact type and does not ask whether the value can be converted. A number such as 42
// could be turned into text, but a write that expects text has to refuse it.
bool isText(const QVariant& value)
{
    return value.userType() == QMetaType::QString;
}

// Runs sql with the values bound in order; the first column of the first row, or an invalid
// value when there is none or the statement fails (the query logs that).
QVariant firstValue(Database* db, const QString& sql, const QVariantList& values)
{
    OrvoSqlQuery query(db);
    // Read for every object a list or an agenda shows: compiled once per connection.
    if (!query.prepareReused(sql))
        return QVariant();
    // The placeholders are positional, so the list must hold the values in the order of the
    // question marks in sql.
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec() || !query.next())
        return QVariant();
    return query.value(0);
}

// True means that the statement ran, not that a row changed. Deleting a colour that was never
// stored still succeeds.
bool execute(Database* db, const QString& sql, const QVariantList& values)
{
    OrvoSqlQuery query(db);
    if (!query.prepareReused(sql))
        return false;
    for (const QVariant& value : values)
        query.addBindValue(value);
    return query.exec();
}

// Null texts of the database layer (missing rows) become invalid values.
QVariant textOrInvalid(const QVariant& value)
{
    // An invalid value converts to the empty text, so a missing row, a stored null and a stored
    // empty text all end as "no value".
    const QString text = value.toString();
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// A missing row becomes 0 through toInt, which callers test as an id below 1.
qint32 creatorId(Database* db, qint32 entityId)
{
    return firstValue(db, QStringLiteral("SELECT creator FROM entity_data WHERE entity_id = ?"), {entityId})
        .toInt();
}

// Uses the session without testing it, so call it only after entityDatabase has returned a
// database. A session without a user gives 0.
qint32 sessionUserId(Session* session, Database* db)
{
    const QString guid = session->userGuid();
    return guid.isEmpty() ? 0 : DbEntityCache::instance()->entityIdFromGuid(guid, db);
}

// Built on the first call and then shared by the user name and file extension functions, which
// both work on field_name_data.
const FieldValueProperty& nameValue()
{
    static const FieldValueProperty property(0, QStringLiteral("name"), QStringLiteral("field_name_data"),
                                             FieldValueProperty::Standard);
    return property;
}

// The oldest live file hung at the entity itself in the user file context; the empty text
// when there is none.
QVariant avatarGuid(Session* session, qint32 entityId, UserFileContexts::Context context)
{
    Database* db = entityDatabase(session, entityId);
    if (!db)
        return QVariant();
    const QString owner = DbEntityCache::instance()->guidFromEntityId(entityId, db);
    // From here on the answer is a valid empty text: the entity was looked up and has no picture.
    // Only a missing database gives an invalid value.
    if (owner.isEmpty())
        return QString();
    const QStringList files = FileServer::SharedFunctionality(session).listFiles(
        FileServer::SharedFunctionality::ObjectOnly, owner, UserFileContexts::instance()->text(context), QString());
    // Taking the first entry as the oldest relies on the order in which listFiles returns the
    // files.
    return files.isEmpty() ? QString() : files.first();
}

} // namespace

QHash<qint32, QString> guidsOfBatch(const EntityBatch& batch)
{
    QHash<qint32, QString> guids;
    Database* db = databaseOf(batch.session());
    if (!db)
        return guids;
    const QHash<qint32, DbEntityCache::CachedProperties> records =
        DbEntityCache::instance()->recordsFromEntityIds(batch.entityIds(), db);
    for (qint32 entityId : batch.entityIds()) {
        // An id without a record yields a default record with an empty guid, so unknown entities
        // drop out of the map here.
        const QString guid = records.value(entityId).guid;
        if (!guid.isEmpty())
            guids.insert(entityId, guid);
    }
    return guids;
}

QHash<qint32, QVariant> readBatchIncludesSessionUser(const EntityBatch& batch, qint32 linkType,
                                                     const QList<qint32>& types)
{
    const QString user = batch.session() ? batch.session()->userGuid() : QString();
    // Asks the question from the user's side: one lookup finds which entities of the batch are
    // linked to the user, and the loop below only tests membership. Without a user the lookup is
    // skipped and every entity gets false.
    const QSet<qint32> linking = user.isEmpty() ? QSet<qint32>() : LinkBatch(batch).linkingTo(user, linkType, types);
    QHash<qint32, QVariant> values;
    values.reserve(batch.entityIds().size());
    for (qint32 entityId : batch.entityIds())
        values.insert(entityId, linking.contains(entityId));
    return values;
}

QHash<qint32, QStringList> readBatchLinkedGuids(const EntityBatch& batch, qint32 linkType, const QList<qint32>& types)
{
    QHash<qint32, QStringList> guids;
    const QHash<qint32, QString> own = guidsOfBatch(batch);
    const LinkBatch::Lists lists = LinkBatch(batch).read(linkType, types);
    // Iterates over the entities and not over the link lists, so an entity without links still
    // gets an empty list, while one without a guid gets no entry.
    for (auto it = own.cbegin(); it != own.cend(); ++it) {
        QStringList linked;
        for (const LinkBatch::Linked& entity : lists.value(it.key()))
            linked.append(entity.guid);
        guids.insert(it.key(), linked);
    }
    return guids;
}

QHash<qint32, QStringList> readBatchOrderedGuids(const EntityBatch& batch, qint32 linkType,
                                                 const QList<qint32>& types)
{
    QHash<qint32, QStringList> lists = readBatchLinkedGuids(batch, linkType, types);
    Database* db = databaseOf(batch.session());
    // The order store is asked by the database's own id of the link type. If that id is 0 there is
    // no order to look up, and the lists go back as they were read.
    const qint32 option = db ? DbRelationCache::instance()->dbIdFromType(linkType, db) : 0;
    if (option == 0)
        return lists;
    // As LinkStore::getLinks: only lists of two or more are put in the manual order.
    QVector<qint32> several;
    // With the lists {5: [a], 7: [b, c], 9: []} only 7 is collected, so the order store is asked
    // about one owner instead of three.
    for (auto it = lists.cbegin(); it != lists.cend(); ++it) {
        if (it.value().size() > 1)
            several.append(it.key());
    }
    if (several.isEmpty())
        return lists;
    const EntityBatch owners(batch.session(), several);
    const QHash<qint32, OrderStore::OrderData> orders = OrderStore(db).getOrderDataOf(owners, option, 0);
    // The owners form a batch of their own, so a failure is noted on that one. It has to be passed
    // on, or the caller would take unsorted lists for the manual order.
    if (owners.hasFailed())
        batch.markFailed();
    for (qint32 owner : qAsConst(several)) {
        // Each owner was taken from the keys of this map, so the lookup finds an existing list and
        // sorts it in place without adding an entry.
        QStringList& list = lists[owner];
        OrderStore::sorted(list, orders.value(owner, {true, {}}));
    }
    return lists;
}

QVariant readSingleValue(Session* session, qint32 entityId, const QString& sql)
{
    Database* db = entityDatabase(session, entityId);
    return db ? firstValue(db, sql, {entityId}) : QVariant();
}

QVariant readPropertyId(Session* session, qint32 entityId)
{
    // The answer needs no database, so only the id is checked.
    Q_UNUSED(session)
    return entityId > 0 ? QVariant(entityId) : QVariant();
}

QVariant readPropertyDisplayId(Session* session, qint32 entityId)
{
    Database* db = entityDatabase(session, entityId);
    if (!db)
        return QVariant();
    // A negative answer from the cache is reported as 0, the value for "no display number".
    return QVariant(qMax(0, DbEntityCache::instance()->displayIdFromEntityId(entityId, db)));
}

QVariant readPropertyCreator(Session* session, qint32 entityId)
{
    Database* db = entityDatabase(session, entityId);
    if (!db)
        return QVariant();
    // The table is joined with itself: one row for the entity, one for its creator. A creator id
    // that names no row gives no result, and so an invalid value.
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
    // The type comes from the cache by id, so the creator's guid is not needed. The test below
    // stops before the cache is asked about a missing creator.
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
    // The column is read as text and parsed here. A missing row arrives as the empty text and
    // fails the validity test in the same way as a malformed date.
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

QHash<qint32, QVariant> readPropertiesResponsibleUser(const EntityBatch& batch)
{
    QHash<qint32, QVariant> users;
    // The batch puts its ids in place of $ids, with the id in column v. In SQLite a CROSS JOIN
    // keeps the left table as the outer loop, so the data rows are looked up for each id instead
    // of the ids for each data row.
    const QHash<qint32, QVariant> stored = batch.readValues(
        QStringLiteral("SELECT data.entity_id, user.guid FROM $ids AS ids"
                       " CROSS JOIN field_responsibleuser_data AS data ON data.entity_id = ids.v"
                       " JOIN entity_data AS user ON user.entity_id = data.field_value_id"));
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        // Leaves out entities without a usable guid, which matches the invalid value of the single
        // read.
        const QVariant user = textOrInvalid(it.value());
        if (user.isValid())
            users.insert(it.key(), user);
    }
    return users;
}

bool writePropertyResponsibleUser(Session* session, qint32 entityId, const QVariant& value)
{
    Database* db = entityDatabase(session, entityId);
    if (!db || (!isNullValue(value) && !isText(value)))
        return false;
    // Null and the empty text are treated alike from here on, and both remove the row.
    const QString guid = isNullValue(value) ? QString() : value.toString();
    if (guid.isEmpty())
        return execute(db, QStringLiteral("DELETE FROM field_responsibleuser_data WHERE entity_id = ?"), {entityId});
    DbEntityCache* cache = DbEntityCache::instance();
    const qint32 userId = cache->entityIdFromGuid(guid, db);
    // Checks the type as well as the existence, because the guid of another kind of entity also
    // resolves to a valid id.
    if (userId < 1 || cache->entityTypeIdFromEntityId(userId, db) != EntityTypeIds::User)
        return false;
    // OR REPLACE overwrites the earlier user only through a unique key on entity_id; without one,
    // a second row would be added.
    return execute(db,
                   QStringLiteral("INSERT OR REPLACE INTO field_responsibleuser_data (  entity_id,  field_value_id ) "
                                  "VALUES (  ?,  ? )"),
                   {entityId, userId});
}

namespace {

// The column holds a signed 32-bit number. The cast brings back the same bits: -2147483393 becomes
// 0x800000FF, which is the text "800000ff". Both the single and the batch read come through here,
// so they agree on the format.
QVariant colorFromStored(const QVariant& stored)
{
    // No colour is a value too: the empty text.
    if (isNullValue(stored))
        return QString();
    return colorToHexString(static_cast<QRgb>(stored.toLongLong()));
}

} // namespace

QVariant readPropertyColor(Session* session, qint32 entityId)
{
    Database* db = entityDatabase(session, entityId);
    if (!db)
        return QVariant();
    return colorFromStored(
        firstValue(db, QStringLiteral("SELECT field_value  FROM field_color_data WHERE entity_id = ?"), {entityId}));
}

QHash<qint32, QVariant> readPropertiesColor(const EntityBatch& batch)
{
    QHash<qint32, QVariant> colors;
    if (!databaseOf(batch.session()))
        return colors;
    const QHash<qint32, QVariant> stored =
        batch.readValues(QStringLiteral("SELECT data.entity_id, data.field_value FROM $ids AS ids"
                                        " CROSS JOIN field_color_data AS data ON data.entity_id = ids.v"));
    colors.reserve(batch.entityIds().size());
    // Goes through the ids of the batch and not the rows found, so an entity without a stored
    // colour gets the empty text, as in the single read.
    for (qint32 entityId : batch.entityIds())
        colors.insert(entityId, colorFromStored(stored.value(entityId)));
    return colors;
}

bool writePropertyColor(Session* session, qint32 entityId, const QVariant& value)
{
    Database* db = entityDatabase(session, entityId);
    if (!db || (!isNullValue(value) && !isText(value)))
        return false;
    const QString text = isNullValue(value) ? QString() : value.toString();
    if (text.isEmpty())
        return execute(db, QStringLiteral("DELETE FROM field_color_data WHERE entity_id = ?"), {entityId});
    // Decoded like QByteArray::fromHex (anything but hex digits is skipped): three bytes are
    // 0x00RRGGBB, four the signed 0xAARRGGBB; any other count is no colour.
    const QByteArray bytes = QByteArray::fromHex(text.toUtf8());
    // The short form "fff" decodes to two bytes and is refused, while "#ff8000" passes because the
    // "#" is skipped and three bytes remain.
    if (bytes.size() != 3 && bytes.size() != 4)
        return false;
    quint32 rgba = 0;
    // Each byte moves the earlier ones up by eight bits: "ff8000" runs through 0xff and 0xff80 to
    // 0x00ff8000, stored as 16744448. The cast to quint8 is needed where char is signed, since
    // 0x80 would otherwise extend to 0xffffff80 and overwrite the higher bytes.
    for (const char byte : bytes)
        rgba = (rgba << 8) | static_cast<quint8>(byte);
    return execute(db,
                   QStringLiteral("INSERT OR REPLACE INTO field_color_data (  entity_id,  field_value ) VALUES (  ?,  ? )"),
                   {entityId, static_cast<qint32>(rgba)});
}

bool writePropertyPassword(Session* session, qint32 entityId, const QVariant& value)
{
    Database* db = entityDatabase(session, entityId);
    // Null is refused here, unlike in the colour and responsible user writes, where it removes the
    // row.
    if (!db || !isText(value))
        return false;
    // The guid goes into the hash, so a stored hash matches only while the entity keeps its guid.
    // Without a guid nothing can be hashed, and the old row stays.
    const QString guid = DbEntityCache::instance()->guidFromEntityId(entityId, db);
    if (guid.isEmpty())
        return false;
    // The user's guid salts the hash, so equal passwords of two users are stored differently.
    return execute(db,
                   QStringLiteral("INSERT OR REPLACE INTO field_password_data (  entity_id,  field_value ) "
                                  "VALUES (  ?,  ? )"),
                   {entityId, CryptoUtil::bigShuffleHash(guid, CryptoUtil::makePassHash(value.toString()))});
}

QVariant readPropertyIsAdmin(Session* session, qint32 entityId)
{
    Database* db = entityDatabase(session, entityId);
    if (!db)
        return QVariant();
    const QString guid = DbEntityCache::instance()->guidFromEntityId(entityId, db);
    // The test for an empty guid comes first, so that an entity without a guid can never equal an
    // empty administrator guid.
    return !guid.isEmpty() && guid == AccessValidator::instance()->adminGuid(db);
}

QVariant readPropertyUsername(Session* session, qint32 entityId)
{
    if (!entityDatabase(session, entityId))
        return QVariant();
    return nameValue().readFieldValueStandard(session, entityId);
}

bool writePropertyUsername(Session* session, qint32 entityId, const QVariant& value)
{
    Database* db = entityDatabase(session, entityId);
    if (!db || !isText(value) || value.toString().isEmpty())
        return false;
    const QString name = value.toString();
    // Deleted users keep their names: a name once given out never names another person.
    QList<qint32> holders;
    {
        // The inner block ends the query before the name is written to the same table further
        // down.
        OrvoSqlQuery query(db);
        if (!query.prepare(QStringLiteral("SELECT entity_data.entity_id  FROM field_name_data       JOIN       "
                                          "entity_data ON entity_data.entity_type = ? AND                      "
                                          "entity_data.entity_id = field_name_data.entity_id WHERE "
                                          "field_name_data.field_value = ?")))
            return false;
        // Application type ids differ from the ids in entity_type, so the user type is translated
        // for this database first.
        query.addBindValue(DbEntityCache::instance()->dbIdFromEntityType(EntityTypeIds::User, db));
        query.addBindValue(name);
        if (!query.exec())
            return false;
        // Two rows are enough to tell the three cases apart: a free name, one holder, or several
        // holders.
        while (holders.size() < 2 && query.next())
            holders.append(query.value(0).toInt());
    }
    if (holders.isEmpty())
        return nameValue().writeFieldValueStandard(session, entityId, name);
    // This also refuses a user who is one of the holders: with holders 7 and 9, writing the name
    // for 7 fails although 7 already has it.
    if (holders.size() > 1) {
        qDebug() << "Cannot write Username:" << name << "in use by multiple entities already!";
        return false;
    }
    // The user already has exactly this name, so success is reported without a write.
    if (holders.first() == entityId)
        return true;
    qDebug() << "Name" << name << "already in use.";
    return false;
}

QVariant readPropertyLastModifiedWriter(Session* session, qint32 entityId)
{
    Database* db = entityDatabase(session, entityId);
    if (!db)
        return QVariant();
    const qint32 writer =
        firstValue(db, QStringLiteral("SELECT writer_id  FROM field_lastmodifiedtime_data WHERE entity_id = ?"),
                   {entityId})
            .toInt();
    DbEntityCache* cache = DbEntityCache::instance();
    // Without a writer the type id 0 goes through the same name lookup, so the object has both
    // keys in either case.
    const qint32 writerType = writer > 0 ? cache->entityTypeIdFromEntityId(writer, db) : 0;
    return QJsonObject{{QStringLiteral("guid"), writer > 0 ? cache->guidFromEntityId(writer, db) : QString()},
                       {QStringLiteral("entityType"), cache->entityNameFromId(writerType)}};
}

QVariant readPropertyFavorited(Session* session, qint32 entityId)
{
    return EntityLinks(session, entityId).includesSessionUser(LinkTypeIds::FavoritedBy);
}

QVariant readPropertySubscribed(Session* session, qint32 entityId)
{
    return EntityLinks(session, entityId).includesSessionUser(LinkTypeIds::Subscription);
}

QHash<qint32, QVariant> readPropertiesFavorited(const EntityBatch& batch)
{
    return readBatchIncludesSessionUser(batch, LinkTypeIds::FavoritedBy, {});
}

QHash<qint32, QVariant> readPropertiesSubscribed(const EntityBatch& batch)
{
    return readBatchIncludesSessionUser(batch, LinkTypeIds::Subscription, {});
}

QVariant readPropertySubscribedUsers(Session* session, qint32 entityId)
{
    const EntityLinks own(session, entityId);
    // Separates an entity that cannot be resolved, which has no value, from one without
    // subscribers, which gives an empty array.
    if (!own.isValid())
        return QVariant();
    return QJsonArray::fromStringList(own.ordered(LinkTypeIds::Subscription, {EntityTypeIds::User}));
}

QHash<qint32, QVariant> readPropertiesSubscribedUsers(const EntityBatch& batch)
{
    QHash<qint32, QVariant> values;
    const QHash<qint32, QStringList> lists =
        readBatchOrderedGuids(batch, LinkTypeIds::Subscription, {EntityTypeIds::User});
    // Entities without a guid are missing from the lists and stay missing here; those without
    // subscribers get an empty array.
    for (auto it = lists.cbegin(); it != lists.cend(); ++it)
        values.insert(it.key(), QJsonArray::fromStringList(it.value()));
    return values;
}

bool writePropertySubscribedUsers(Session* session, qint32 entityId, const QVariant& value)
{
    return EntityLinks(session, entityId).replace(LinkTypeIds::Subscription, {EntityTypeIds::User}, value);
}

QVariant readPropertyParent(Session* session, qint32 entityId)
{
    const EntityLinks own(session, entityId);
    const QJsonObject listing =
        own.listing(LinkTypeIds::Parent, {}, LinkServer::SharedFunctionality::ResolveEntityType,
                    LinkServer::SharedFunctionality::DefaultOffsetCount);
    QJsonObject parent;
    // A failed listing gives the same empty object as an entity without a parent. Only the debug
    // line tells the two apart.
    if (!listing.value(QStringLiteral("success")).toBool()) {
        qDebug() << Q_FUNC_INFO << "Link enumeration failed";
        return parent;
    }
    const QJsonArray links = listing.value(QStringLiteral("links")).toArray();
    if (!links.isEmpty()) {
        // Further parent links are ignored: the first one listed counts as the parent, as in the
        // ancestry.
        const QJsonObject first = links.first().toObject();
        parent.insert(QStringLiteral("guid"), first.value(QStringLiteral("linkedGuid")));
        parent.insert(QStringLiteral("type"), first.value(QStringLiteral("linkedType")));
    }
    return parent;
}

bool writePropertyParent(Session* session, qint32 entityId, const QVariant& value)
{
    const EntityLinks own(session, entityId);
    if (!own.isValid() || (!isNullValue(value) && !isText(value)))
        return false;
    const QString parent = isNullValue(value) ? QString() : value.toString();
    // The calling function checked the entity; the place it moves to needs the same right.
    if (!parent.isEmpty()
        && AccessValidator::instance()->contextAccessFilter(session, {parent}, AccessTypeIds::WriteContext).isEmpty())
        return false;

    // Opened after the checks and before the first change. Each early return below leaves it
    // uncommitted, which is what keeps the old parents after a refused move.
    SqlSavepoint savepoint(own.database());
    if (!savepoint.isActive())
        return false;
    {
        LinkServer::SharedFunctionality links(session);
        // Collects every parent and not just the first, so that the entity ends up with one parent
        // at most.
        const QStringList parents = links.enumerateLinksFast(own.guid(), LinkTypeIds::Parent, {});
        // Old links go before the new one is added. Moving from P to Q removes P, then adds Q; if
        // adding Q yields an empty result, the return drops the removal of P too. Moving to the
        // current parent removes and adds the same link.
        if (!parents.isEmpty() && !links.removeLinks(LinkTypeIds::Parent, own.guid(), parents).first)
            return false;
        if (!parent.isEmpty() && links.addLinks(LinkTypeIds::Parent, own.guid(), {parent}).second.isEmpty())
            return false;
    }
    return savepoint.commit();
}

// Climbs one parent link at a time and collects the chain with the direct parent first, then nests
// it from the far end.
QVariant readPropertyAncestry(Session* session, qint32 entityId)
{
    const EntityLinks own(session, entityId);
    if (!own.isValid())
        return QVariant();
    // Stored links of older versions may hold cycles that the link store refuses today.
    QSet<QString> seen{own.guid()};
    QList<QJsonObject> chain;
    QString guid = own.guid();
    // One link store serves all steps of the climb, instead of a new one for each level.
    LinkServer::SharedFunctionality store(session);
    for (;;) {
        // Asks for one link per level, since only the first parent is followed.
        const QJsonArray links = EntityLinks(session, guid, &store).links(
            LinkTypeIds::Parent, {}, LinkServer::SharedFunctionality::ResolveEntityType, 1);
        if (links.isEmpty())
            break;
        const QJsonObject link = links.first().toObject();
        guid = link.value(QStringLiteral("linkedGuid")).toString();
        if (guid.isEmpty() || seen.contains(guid))
            break;
        seen.insert(guid);
        chain.append({{QStringLiteral("guid"), guid}, {QStringLiteral("type"), link.value(QStringLiteral("linkedType"))}});
    }
    if (chain.isEmpty())
        return QVariant();
    // For the chain [P, G, R] the node starts as R, becomes G with parent R, and ends as P with
    // parent G. The order matters because insert stores a copy: an object has to be complete
    // before it is put into its child.
    QJsonObject node = chain.takeLast();
    while (!chain.isEmpty()) {
        QJsonObject child = chain.takeLast();
        child.insert(QStringLiteral("parent"), node);
        node = child;
    }
    return node;
}

QHash<qint32, QVariant> readPropertiesAncestry(const EntityBatch& batch)
{
    QHash<qint32, QVariant> values;
    LinkChains chains(batch.session(), LinkTypeIds::Parent);
    // The condition accepts every entity, so no chain is cut short on account of what it meets.
    const QHash<qint32, LinkChains::Chain> walked = chains.follow(batch, [](const LinkChains::Linked&) { return true; });
    // After a failure no chain is returned, not even a finished one, and the mark tells the caller
    // that the empty map does not mean "no parents".
    if (chains.hasFailed()) {
        batch.markFailed();
        return values;
    }
    for (auto it = walked.cbegin(); it != walked.cend(); ++it) {
        const LinkChains::Chain& chain = it.value();
        QJsonObject node;
        // Nests from the last element down to the direct parent, like the single read. The topmost
        // entity gets no "parent" key, hence the test on i.
        for (int i = chain.size() - 1; i >= 0; --i) {
            QJsonObject link{{QStringLiteral("guid"), chain.at(i).guid}, {QStringLiteral("type"), chain.at(i).typeName}};
            if (i < chain.size() - 1)
                link.insert(QStringLiteral("parent"), node);
            node = link;
        }
        values.insert(it.key(), node);
    }
    return values;
}

QVariant readPropertyFileParent(Session* session, qint32 entityId)
{
    Database* db = entityDatabase(session, entityId);
    if (!db)
        return QVariant();
    // Looks the field up backwards, from the file as the value to the entity that holds it. If
    // several entities hold the file, one of them is returned, and the statement does not fix
    // which.
    return textOrInvalid(firstValue(db,
                                    QStringLiteral("SELECT holder.guid  FROM field_file_data AS data  "
                                                   "JOIN entity_data AS holder ON holder.entity_id = data.entity_id "
                                                   "WHERE data.field_value_id = ? LIMIT 1"),
                                    {entityId}));
}

QVariant readPropertyFileSize(Session* session, qint32 entityId)
{
    Database* db = entityDatabase(session, entityId);
    if (!db)
        return QVariant();
    qint64 size = 0;
    // The size is taken from the opened file and not from a column, so each read costs an open and
    // a close.
    DbFile file(db);
    if (file.openRead(DbEntityCache::instance()->guidFromEntityId(entityId, db), -1)) {
        size = file.size();
        file.close();
    } else {
        qDebug() << Q_FUNC_INFO << "Failed to open file" << entityId;
    }
    return size;
}

QVariant readPropertyFileExtension(Session* session, qint32 entityId)
{
    if (!entityDatabase(session, entityId))
        return QVariant();
    const QString name = nameValue().readFieldValueStandard(session, entityId).toString();
    // Cuts at the last dot: in "report.final.pdf" it is at index 12, which leaves ".pdf". A name
    // that ends in a dot, such as "notes.", gives just ".".
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

QVariant readPropertyUserAvatarGuid(Session* session, qint32 entityId)
{
    return avatarGuid(session, entityId, UserFileContexts::AvatarThumb);
}

QVariant readPropertyUserAvatarPortraitGuid(Session* session, qint32 entityId)
{
    return avatarGuid(session, entityId, UserFileContexts::AvatarPortrait);
}

QVariant readPropertyUserAvatarFullGuid(Session* session, qint32 entityId)
{
    return avatarGuid(session, entityId, UserFileContexts::AvatarFull);
}

QVariant readPropertyLastModifiedTimePrivate(Session* session, qint32 entityId)
{
    Database* db = entityDatabase(session, entityId);
    if (!db)
        return QVariant();
    // These times are kept per entity and writer, so two users can read different values for the
    // same entity. Without a user there is no row to ask for.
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

QVariant readPropertyTags(Session* session, qint32 entityId)
{
    const EntityLinks own(session, entityId);
    if (!own.isValid())
        return QVariant();
    return TagServer::SharedFunctionality(session).loadTags(own.guid());
}

QHash<qint32, QVariant> readPropertiesTags(const EntityBatch& batch)
{
    QHash<qint32, QVariant> values;
    if (!databaseOf(batch.session()))
        return values;
    const QHash<qint32, QJsonArray> tags = TagServer::SharedFunctionality(batch.session()).loadTagsOf(batch);
    // Entities that loadTagsOf leaves out get no entry here either.
    for (auto it = tags.cbegin(); it != tags.cend(); ++it)
        values.insert(it.key(), it.value());
    return values;
}

bool writePropertyTags(Session* session, qint32 entityId, const QVariant& value)
{
    const EntityLinks own(session, entityId);
    if (!own.isValid())
        return false;
    // The type is checked before the conversion because an empty list removes every tag: a value
    // of a wrong type must not end up as an empty array.
    if (!isNullValue(value) && value.userType() != QMetaType::QVariantList
        && value.userType() != QMetaType::QJsonArray)
        return false;
    const QJsonArray tags = variantToJsonArray(value);
    // All elements are checked before anything is saved, so one wrong element refuses the whole
    // list and keeps the stored tags.
    for (const QJsonValue& tag : tags) {
        if (!tag.isObject())
            return false;
    }
    // The tag store can report a refusal by throwing its Error. It is turned into false here, so
    // callers see the same answer as from the other writes.
    try {
        return TagServer::SharedFunctionality(session).saveTags(own.guid(), tags);
    } catch (const TagServer::SharedFunctionality::Error& error) {
        qDebug() << Q_FUNC_INFO << error.message();
        return false;
    }
}

} // namespace AppServer
