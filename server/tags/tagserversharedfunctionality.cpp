#include "tagserversharedfunctionality.h"

#include "access/accessvalidator.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/temporaryvaluetable.h"
#include "foundation/textutils.h"
#include "generic/genericserver.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/entitybatch.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "schema/sqlutil.h"
#include "session/session.h"

#include <QDebug>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QSet>
#include <QStringList>
#include <QVariantList>

namespace AppServer {

namespace {

constexpr qint32 TagBundleId = 3;
// An object's tag order: the manual ordering of the object without option and subcontext.
constexpr int TagOrderOption = 0;
constexpr int TagOrderSubcontext = 0;

const QString ObjectTagsSql = QStringLiteral(
    "SELECT entity_data.guid,       field_name_data.field_value AS name  FROM entity_data       JOIN       "
    "field_tag_data ON field_tag_data.entity_id = :eid AND                          "
    "field_tag_data.field_value_id = entity_data.entity_id       JOIN field_name_data ON "
    "field_name_data.entity_id = entity_data.entity_id       LEFT JOIN       field_order_data ON "
    "field_order_data.field_context_id = :fci AND                            field_order_data.entity_id = "
    "entity_data.entity_id AND                            field_order_data.field_subcontext_id = 0 WHERE "
    "entity_data.entity_type = :tag AND        entity_data.deleted = 0 GROUP BY guid ORDER BY "
    "field_order_data.field_value_id ASC, entity_data.entity_id ASC");
// ObjectTagsSql for every object of a batch, each object's tags in the same order.
const QString BatchTagsSql = QStringLiteral(
    "SELECT tagged.entity_id, entity_data.guid, field_name_data.field_value AS name FROM $ids AS ids"
    " CROSS JOIN field_tag_data AS tagged ON tagged.entity_id = ids.v"
    " JOIN entity_data ON entity_data.entity_id = tagged.field_value_id"
    " JOIN field_name_data ON field_name_data.entity_id = entity_data.entity_id"
    " LEFT JOIN field_order_data ON field_order_data.field_context_id = tagged.entity_id"
    " AND field_order_data.entity_id = entity_data.entity_id AND field_order_data.field_subcontext_id = 0"
    " WHERE entity_data.entity_type = ? AND entity_data.deleted = 0"
    " GROUP BY tagged.entity_id, entity_data.guid"
    " ORDER BY tagged.entity_id, field_order_data.field_value_id ASC, entity_data.entity_id ASC");
const QString TagsByNameSql = QStringLiteral(
    "SELECT entity_data.entity_id AS eid,       entity_data.guid  FROM entity_data       JOIN       "
    "field_name_data ON field_name_data.field_value = :tagName WHERE entity_data.entity_id = "
    "field_name_data.entity_id AND       entity_data.deleted = 0 AND       entity_data.entity_type = :typeId "
    "ORDER BY eid ASC");
// %1: the name of the temporary table of tag ids.
const QString DetachTagsSql = QStringLiteral(
    "DELETE FROM field_tag_data      WHERE entity_id = ? AND            field_value_id IN (    SELECT v      "
    "FROM [%1])");
const QString TagLinkageCountSql = QStringLiteral("SELECT COUNT()  FROM field_tag_data WHERE field_value_id = ?");
const QString MarkTagDeletedSql = QStringLiteral("UPDATE entity_data  SET deleted = 1 WHERE entity_id = ?");
const QString AttachTagSql = QStringLiteral(
    "INSERT OR REPLACE INTO field_tag_data (  entity_id,  field_value_id ) VALUES (  ?,  ? )");
const QString LiveTagSql =
    QStringLiteral("SELECT 1 FROM entity_data WHERE guid = :guid AND entity_type = :tag AND deleted = 0");

const QString TagNameKey = QStringLiteral("name");
const QString TagGuidKey = QStringLiteral("guid");

using TagStoreError = TagServer::SharedFunctionality::Error;

// What a save knows about one name: the oldest live tag of that name and the ids of the
// younger ones (renamed while they were looked up). Entity id 0 and an empty guid: no tag.
struct TagRecord
{
    qint32 entityId = 0;
    QString guid;
    QList<qint32> duplicates;
};

// Finds tags by exact name for one save and remembers each answer for the rest of it, so a
// name is searched (and its duplicates renamed) once per save unless forgotten.
class TagNameLookup
{
public:
    // writer: the save's access to the name property; it is re-pointed at each renamed tag.
    TagNameLookup(Database* db, PropertyAccess& writer)
        : m_database(db)
        , m_writer(writer)
    {
    }

    TagRecord find(const QString& name);
    // The guid of the remembered record of name; empty when none is remembered.
    QString cachedGuid(const QString& name) const { return m_cache.value(name).guid; }
    void forget(const QString& name) { m_cache.remove(name); }

private:
    TagRecord search(const QString& name);
    void renameDuplicate(const QString& name, qint32 entityId, int number);

    Database* m_database;
    PropertyAccess& m_writer;
    QHash<QString, TagRecord> m_cache;
};

TagRecord TagNameLookup::find(const QString& name)
{
    const auto cached = m_cache.constFind(name);
    if (cached != m_cache.cend())
        return cached.value();
    const TagRecord record = search(name);
    m_cache.insert(name, record);
    return record;
}

TagRecord TagNameLookup::search(const QString& name)
{
    QList<QPair<qint32, QString>> rows;
    {
        OrvoSqlQuery query(m_database);
        query.prepare(TagsByNameSql);
        query.bindValue(QStringLiteral(":tagName"), name);
        query.bindValue(QStringLiteral(":typeId"),
                        DbEntityCache::instance()->dbIdFromEntityType(EntityTypeIds::Tag, m_database));
        if (!query.exec())
            return TagRecord();
        while (query.next())
            rows.append({query.value(0).toInt(), query.value(1).toString()});
    }
    if (rows.isEmpty())
        return TagRecord();

    // The renames run after the read: rewriting rows of the table a statement still steps
    // through could make it meet them again.
    TagRecord record{rows.first().first, rows.first().second, {}};
    for (int k = 1; k < rows.size(); ++k) {
        renameDuplicate(name, rows.at(k).first, k + 1);
        record.duplicates.append(rows.at(k).first);
    }
    return record;
}

void TagNameLookup::renameDuplicate(const QString& name, qint32 entityId, int number)
{
    const QString newName = QStringLiteral("%1 (%2)").arg(name).arg(number);
    qDebug() << "Renaming duplicate tag" << name << "at eid" << entityId << "to" << newName;
    // A duplicate that keeps its name is still detached with the tag of the name.
    if (!m_writer.setEntityId(entityId) || !m_writer.writeValue(newName))
        qDebug().noquote() << QStringLiteral("Failed to set tag name '%1' on '%2'").arg(newName).arg(entityId);
}

// The names an array of tags stands for (see saveTags).
QSet<QString> tagNamesOf(const QJsonArray& tags, PropertyAccess& reader)
{
    QSet<QString> names;
    for (const QJsonValue& value : tags) {
        const QJsonObject tag = value.toObject();
        const QString name = tag.value(TagNameKey).toString();
        if (!name.isEmpty()) {
            names.insert(name);
            continue;
        }
        const QString guid = tag.value(TagGuidKey).toString();
        if (guid.isEmpty())
            continue;
        // A guid that names no tag binds nothing and reads no name.
        reader.setEntityFromGuid(guid);
        const QString cleaned = cleanHashtag(reader.readValue().toString());
        if (!cleaned.isEmpty())
            names.insert(cleaned);
    }
    return names;
}

// The tags stored on the object, in its tag order, whoever asks.
QJsonArray storedTags(Database* db, qint32 objectId)
{
    QJsonArray tags;
    OrvoSqlQuery query(db);
    // Read for every object a list or an agenda shows.
    if (!query.prepareReused(ObjectTagsSql))
        return tags;
    query.bindValue(QStringLiteral(":eid"), objectId);
    query.bindValue(QStringLiteral(":fci"), objectId);
    query.bindValue(QStringLiteral(":tag"), DbEntityCache::instance()->dbIdFromEntityType(EntityTypeIds::Tag, db));
    if (!query.exec())
        return tags;
    while (query.next())
        tags.append(QJsonObject{{TagGuidKey, query.value(0).toString()}, {TagNameKey, query.value(1).toString()}});
    return tags;
}

// An element's guid goes into the object's tag order as given: it has to be a tag.
void requireTagGuids(Database* db, const QJsonArray& tags)
{
    QSet<QString> checked;
    OrvoSqlQuery query(db);
    query.prepare(LiveTagSql);
    query.bindValue(QStringLiteral(":tag"), DbEntityCache::instance()->dbIdFromEntityType(EntityTypeIds::Tag, db));
    for (const QJsonValue& value : tags) {
        const QString guid = value.toObject().value(TagGuidKey).toString();
        if (guid.isEmpty() || checked.contains(guid))
            continue;
        query.bindValue(QStringLiteral(":guid"), guid);
        if (!query.exec())
            throw TagStoreError(QStringLiteral("Checking tag '%1' failed").arg(guid));
        if (!query.next())
            throw TagStoreError(QStringLiteral("'%1' names no tag").arg(guid), TagStoreError::NotATag);
        checked.insert(guid);
    }
}

bool runTagStatement(Database* db, const QString& sql, const QVariantList& values)
{
    OrvoSqlQuery query(db);
    if (!query.prepare(sql))
        return false;
    for (const QVariant& value : values)
        query.addBindValue(value);
    return query.exec();
}

void detachTags(Database* db, qint32 objectId, const QList<qint32>& tagIds)
{
    // The table keeps distinct values only: a repeated id would only be refused and logged.
    QVariantList distinct;
    QSet<qint32> seen;
    for (qint32 id : tagIds) {
        if (!seen.contains(id)) {
            seen.insert(id);
            distinct.append(id);
        }
    }
    TemporaryValueTable detached(db, QStringLiteral("INT"));
    detached.insertValues(distinct);
    if (!runTagStatement(db, DetachTagsSql.arg(detached.name()), {objectId}))
        throw TagStoreError(QStringLiteral("Detaching tags failed."));
}

// The count's statement is gone when this returns: still on its row, it would keep the read
// snapshot under the write that follows.
int tagLinkageCount(Database* db, qint32 tagId)
{
    OrvoSqlQuery count(db);
    if (!count.prepare(TagLinkageCountSql))
        throw TagStoreError(QStringLiteral("Querying tag linkage count failed"));
    count.addBindValue(tagId);
    if (!count.exec() || !count.next())
        throw TagStoreError(QStringLiteral("Querying tag linkage count failed"));
    return count.value(0).toInt();
}

void deleteUnattachedTags(Database* db, const QList<qint32>& tagIds)
{
    for (qint32 id : tagIds) {
        if (tagLinkageCount(db, id) == 0 && !runTagStatement(db, MarkTagDeletedSql, {id}))
            throw TagStoreError(QStringLiteral("Marking tag %1 as deleted failed").arg(id));
    }
}

void attachTags(Database* db, qint32 objectId, const QList<qint32>& tagIds)
{
    for (qint32 id : tagIds) {
        if (!runTagStatement(db, AttachTagSql, {objectId, id}))
            throw TagStoreError(QStringLiteral("Attaching tag %1 failed").arg(id));
    }
}

} // namespace

TagServer::SharedFunctionality::Error::Error(const QString& message, Kind kind)
    : std::runtime_error(message.toStdString())
    , m_kind(kind)
{
}

QString TagServer::SharedFunctionality::Error::message() const
{
    return QString::fromStdString(what());
}

TagServer::SharedFunctionality::SharedFunctionality(Session* session)
    : m_session(session)
{
}

QJsonArray TagServer::SharedFunctionality::loadTags(const QString& objectGuid) const
{
    if (AccessValidator::instance()->contextAccessFilter(m_session, {objectGuid}, AccessTypeIds::ReadContext).isEmpty())
        return QJsonArray();
    Database* db = m_session->database();
    return storedTags(db, DbEntityCache::instance()->entityIdFromGuid(objectGuid, db));
}

QHash<qint32, QJsonArray> TagServer::SharedFunctionality::loadTagsOf(const EntityBatch& objects) const
{
    QHash<qint32, QJsonArray> tags;
    Database* db = m_session->database();
    const QHash<qint32, DbEntityCache::CachedProperties> records =
        DbEntityCache::instance()->recordsFromEntityIds(objects.entityIds(), db);
    QStringList guids;
    for (qint32 objectId : objects.entityIds()) {
        const QString guid = records.value(objectId).guid;
        if (!guid.isEmpty())
            guids.append(guid);
    }
    const QStringList readable =
        AccessValidator::instance()->contextAccessFilter(m_session, guids, AccessTypeIds::ReadContext);
    const QSet<QString> mayRead(readable.cbegin(), readable.cend());
    QHash<qint32, QJsonArray> stored;
    if (!mayRead.isEmpty()) {
        objects.forEachRow(BatchTagsSql, {DbEntityCache::instance()->dbIdFromEntityType(EntityTypeIds::Tag, db)},
                           [&stored](const OrvoSqlQuery& row) {
                               stored[row.value(0).toInt()].append(QJsonObject{
                                   {TagGuidKey, row.value(1).toString()}, {TagNameKey, row.value(2).toString()}});
                           });
    }
    for (qint32 objectId : objects.entityIds()) {
        const QString guid = records.value(objectId).guid;
        if (!guid.isEmpty())
            tags.insert(objectId, mayRead.contains(guid) ? stored.value(objectId) : QJsonArray());
    }
    return tags;
}

bool TagServer::SharedFunctionality::saveTags(const QString& objectGuid, const QJsonArray& tags) const
{
    Database* db = m_session->database();
    requireTagGuids(db, tags);
    const qint32 objectId = DbEntityCache::instance()->entityIdFromGuid(objectGuid, db);
    // What is stored, not what the user may read: a user who may write the object but not
    // read it would otherwise never detach a tag.
    const QJsonArray old = storedTags(db, objectId);

    PropertyAccess reader(m_session, TagBundleId, PropertyAccess::Local);
    reader.setProperty(PropertyIds::Name);
    PropertyAccess writer(m_session, TagBundleId, PropertyAccess::Local);
    writer.setProperty(PropertyIds::Name);
    Utility::SqlUtil util(m_session);
    TagNameLookup lookup(db, writer);

    const QSet<QString> oldNames = tagNamesOf(old, reader);
    const QSet<QString> newNames = tagNamesOf(tags, reader);

    QList<qint32> attached;
    QStringList missing;
    for (const QString& name : newNames) {
        if (oldNames.contains(name))
            continue;
        const qint32 id = lookup.find(name).entityId;
        if (id > 0)
            attached.append(id);
        else
            missing.append(name);
    }
    if (!missing.isEmpty()
        && !AccessValidator::instance()->validateAccess(m_session->userGuid(), AccessTypeIds::WriteTags, db))
        throw TagStoreError(QStringLiteral("Creating tag '%1' needs the right write_tags").arg(missing.first()),
                            TagStoreError::NotAllowed);
    for (const QString& name : qAsConst(missing)) {
        const QString guid = util.createEntity(m_session, EntityTypeIds::Tag);
        const qint32 id = DbEntityCache::instance()->entityIdFromGuid(guid, db);
        if (!writer.setEntityId(id) || !writer.writeValue(name))
            throw TagStoreError(QStringLiteral("Failed to set tag name '%1' on '%2'").arg(name, guid));
        attached.append(id);
    }

    QList<qint32> detached;
    for (const QString& name : oldNames) {
        if (newNames.contains(name))
            continue;
        const TagRecord record = lookup.find(name);
        if (record.entityId < 1)
            throw TagStoreError(QStringLiteral("No id for (target) tag name '%1'").arg(name));
        detached.append(record.entityId);
        detached.append(record.duplicates);
    }

    if (!detached.isEmpty()) {
        detachTags(db, objectId, detached);
        deleteUnattachedTags(db, detached);
    }
    if (!attached.isEmpty())
        attachTags(db, objectId, attached);

    QStringList order;
    const QString user = m_session->userGuid();
    for (const QJsonValue& value : tags) {
        const QJsonObject tag = value.toObject();
        QString guid = tag.value(TagGuidKey).toString();
        if (guid.isEmpty()) {
            const QString name = tag.value(TagNameKey).toString();
            // An element without guid and name stands for no tag, even if one is named "".
            if (name.isEmpty())
                continue;
            guid = lookup.cachedGuid(name);
            if (guid.isEmpty()) {
                // Tags created above were remembered as missing before they existed.
                lookup.forget(name);
                guid = lookup.find(name).guid;
            }
        }
        if (guid.isEmpty())
            continue;
        order.append(guid);
        util.touchEntity(guid, user, false);
    }

    if (!GenericServer::SharedFunctionality(m_session)
                 .setOrderData(objectGuid, order, TagOrderOption, TagOrderSubcontext))
        throw TagStoreError(QStringLiteral("Ordering tags failed"));
    return true;
}

} // namespace AppServer
