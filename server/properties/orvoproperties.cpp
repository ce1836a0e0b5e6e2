/*
 * Answers and stores properties that mostly are not fields of the entity itself but follow from
 * its links: people, calendars, boards, parent and root projects, branches, planning dates and
 * iCalendar text. Single reads go through EntityLinks and walk link by link; the batch readers
 * compute the same values for many entities with a few statements, and report trouble by marking
 * the batch as failed instead of returning partial values. Link writers replace links of given
 * target types and leave other links of the same kind alone. Publish links are checked against the
 * user's rights first, and board columns are written inside a savepoint. Calendar text is built on
 * demand and cached per calendar.
 */
#include "orvoproperties.h"

#include "baseproperties.h"
#include "access/accessvalidator.h"
#include "boards/boardrevision.h"
#include "calendar/calendarserversharedfunctionality.h"
#include "calendar/icalcache.h"
#include "db/orvosqlquery.h"
#include "db/sqlsavepoint.h"
#include "foundation/datetimeutils.h"
#include "functions/serverclock.h"
#include "links/linkserver.h"
#include "relations/entitylinks.h"
#include "relations/linkbatch.h"
#include "relations/linkchains.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/dbrelationcache.h"
#include "schema/entitybatch.h"
#include "schema/fieldvalueproperty.h"
#include "schema/property.h"
#include "schema/propertyaccess.h"
#include "schema/propertybundle.h"
#include "schema/propertydb.h"
#include "schema/propertyids.h"
#include "schema/propertyref.h"
#include "schema/sqlutil.h"
#include "session/session.h"
#include "timetracking/controllingserversharedfunctionality.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QPair>
#include <QSet>
#include <QStringList>

// Nothing is kept for this property, so reading gives an invalid value whatever was written. The
// invite message below works the same way.
QVariant readPropertyInviteLanguage(AppServer::Session* session, qint32 entityId)
{
    Q_UNUSED(session)
    Q_UNUSED(entityId)
    return QVariant();
}

// Accepts any value and stores none; true tells the caller that the write was not refused.
bool writePropertyInviteLanguage(AppServer::Session* session, qint32 entityId, const QVariant& value)
{
    Q_UNUSED(session)
    Q_UNUSED(entityId)
    Q_UNUSED(value)
    return true;
}

QVariant readPropertyInviteMessage(AppServer::Session* session, qint32 entityId)
{
    Q_UNUSED(session)
    Q_UNUSED(entityId)
    return QVariant();
}

bool writePropertyInviteMessage(AppServer::Session* session, qint32 entityId, const QVariant& value)
{
    Q_UNUSED(session)
    Q_UNUSED(entityId)
    Q_UNUSED(value)
    return true;
}

namespace {

using AppServer::EntityLinks;
using AppServer::Session;
namespace Entity = AppServer::EntityTypeIds;
namespace Link = AppServer::LinkTypeIds;
using Links = AppServer::LinkServer::SharedFunctionality;

// The fallback lets callers tell their empty cases apart: the attached calendar reads as an empty
// string when there is none, the board as an invalid value.
QVariant firstOr(const QStringList& guids, const QVariant& none)
{
    return guids.isEmpty() ? none : QVariant(guids.first());
}

// Gives 0 when there is no session or nobody is signed in. Callers test for an id below 1, which
// also covers a guid without an entity.
qint32 requestingUserId(Session* session)
{
    const QString user = session ? session->userGuid() : QString();
    return user.isEmpty() ? 0 : AppServer::DbEntityCache::instance()->entityIdFromGuid(user, session->database());
}

// The name of a branch tag, read through the tag bundle.
QString tagName(Session* session, const QString& tagGuid)
{
    AppServer::PropertyAccess access(session, AppServer::BundleIds::Tag, tagGuid, AppServer::PropertyAccess::Local);
    // A tag that cannot be opened and a tag without a name look alike to the callers: both come
    // back empty and are treated as no branch.
    return access.isValid() ? access.readValue(AppServer::PropertyIds::Name).toString() : QString();
}

// The single and the batch readers build their branch values here, so both give clients the same
// keys.
QJsonObject branchObject(const QString& name, const QString& guid)
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("guid"), guid}};
}

// The first parent of the types that the link store lists for guid: its guid and type id.
QPair<QString, qint32> firstParent(Session* session, Links& store, const QString& guid)
{
    // The caller's store is handed on, so a walk up the tree uses one store for all its steps.
    // Projects and tasks are listed together because the first parent may be of either type.
    const QJsonObject listing = EntityLinks(session, guid, &store).listing(
        Link::Parent, {Entity::Project, Entity::Task}, Links::ResolveEntityType, Links::DefaultOffsetCount);
    // A failed listing is logged and then returned like a missing parent, so the walk in
    // readPropertyParentProject ends there with an empty string.
    if (!listing.value(QStringLiteral("success")).toBool()) {
        qDebug() << Q_FUNC_INFO << "Link enumeration failed";
        return {};
    }
    const QJsonArray links = listing.value(QStringLiteral("links")).toArray();
    if (links.isEmpty())
        return {};
    const QJsonObject first = links.first().toObject();
    // The listing names the type as text; it is turned into an id so that callers can compare it
    // with the Entity constants.
    return {first.value(QStringLiteral("linkedGuid")).toString(),
            AppServer::DbEntityCache::instance()->entityTypeIdFromName(first.value(QStringLiteral("linkedType")).toString())};
}

// The linked guids as a string list, in the store's or the manual order; invalid without an
// entity.
QVariant linkedList(Session* session, qint32 entityId, qint32 linkType, const QList<qint32>& types)
{
    const EntityLinks own(session, entityId);
    return own.isValid() ? QVariant(own.fast(linkType, types)) : QVariant();
}

QVariant orderedList(Session* session, qint32 entityId, qint32 linkType, const QList<qint32>& types)
{
    const EntityLinks own(session, entityId);
    return own.isValid() ? QVariant(own.ordered(linkType, types)) : QVariant();
}

} // namespace

// The answer depends on who asks: it says whether the session's user is among those who marked the
// entity as a favourite, so two users can get different values for one entity.
QVariant readPropertyActive(Session* session, qint32 entityId)
{
    return EntityLinks(session, entityId).includesSessionUser(Link::FavoritedBy, {Entity::User});
}

QHash<qint32, QVariant> readPropertiesActive(const AppServer::EntityBatch& batch)
{
    return AppServer::readBatchIncludesSessionUser(batch, Link::FavoritedBy, {Entity::User});
}

QVariant readPropertyParticipants(Session* session, qint32 entityId)
{
    return orderedList(session, entityId, Link::Related, {Entity::User});
}

// Participants, customers, work items and related calendars all hang on the Related link. The type
// list is what confines the replacement: writing participants replaces links to users and leaves
// those to customers in place. The other writers below depend on their type lists in the same way.
bool writePropertyParticipants(Session* session, qint32 entityId, const QVariant& value)
{
    return EntityLinks(session, entityId).replace(Link::Related, {Entity::User}, value);
}

QVariant readPropertyCustomers(Session* session, qint32 entityId)
{
    return orderedList(session, entityId, Link::Related, {Entity::Customer});
}

bool writePropertyCustomers(Session* session, qint32 entityId, const QVariant& value)
{
    return EntityLinks(session, entityId).replace(Link::Related, {Entity::Customer}, value);
}

// Returns link objects with the resolved type rather than bare guids, because the list mixes tasks
// and projects and the reader of the value has to tell them apart.
QVariant readPropertyWorkItems(Session* session, qint32 entityId)
{
    const EntityLinks own(session, entityId);
    if (!own.isValid())
        return QVariant();
    return own.links(Link::Related, {Entity::Task, Entity::Project}, Links::ResolveEntityType,
                     Links::DefaultOffsetCount);
}

bool writePropertyWorkItems(Session* session, qint32 entityId, const QVariant& value)
{
    return EntityLinks(session, entityId).replace(Link::Related, {Entity::Task, Entity::Project}, value);
}

QVariant readPropertyAttachedCalendar(Session* session, qint32 entityId)
{
    const EntityLinks own(session, entityId);
    // An entity without a calendar gives an empty string, while an entity that does not exist
    // gives an invalid value.
    return own.isValid() ? firstOr(own.ordered(Link::Child, {Entity::Calendar}), QString()) : QVariant();
}

bool writePropertyAttachedCalendar(Session* session, qint32 entityId, const QVariant& value)
{
    // Null is let through as a request to detach the calendar. Other types are refused, since
    // toString() would turn a number, for instance, into text that then passes for a guid.
    if (!AppServer::isNullValue(value) && value.userType() != QMetaType::QString)
        return false;
    const QString calendar = value.toString();
    // An entity has at most one attached calendar through this writer: "x" makes the list [x],
    // which replaces the previous calendar, and an empty string makes an empty list, which
    // detaches it.
    return EntityLinks(session, entityId)
        .replace(Link::Child, {Entity::Calendar}, calendar.isEmpty() ? QStringList() : QStringList{calendar});
}

QVariant readPropertySubscribedCalendars(Session* session, qint32 entityId)
{
    return orderedList(session, entityId, Link::SubscribedTo, {Entity::Calendar});
}

bool writePropertySubscribedCalendars(Session* session, qint32 entityId, const QVariant& value)
{
    return EntityLinks(session, entityId).replace(Link::SubscribedTo, {Entity::Calendar}, value);
}

QVariant readPropertyRelatedCalendars(Session* session, qint32 entityId)
{
    return orderedList(session, entityId, Link::Related, {Entity::Calendar});
}

bool writePropertyRelatedCalendars(Session* session, qint32 entityId, const QVariant& value)
{
    return EntityLinks(session, entityId).replace(Link::Related, {Entity::Calendar}, value);
}

QVariant readPropertyPublishedEntities(Session* session, qint32 entityId)
{
    const EntityLinks own(session, entityId);
    if (!own.isValid())
        return QVariant();
    // The empty type list sets no filter, because an entity of any type can be published.
    return own.links(Link::Related, {}, Links::ResolveEntityType, Links::DefaultOffsetCount);
}

namespace PublishLinks {

constexpr qint32 PublishBundle = 19;

// Whether the session's user is the administrator or created the publish entity guid.
bool ownsPublishEntity(Session* session, const QString& guid)
{
    AppServer::Database* db = session->database();
    // Comes before the administrator test, so that even the administrator is refused for a guid
    // that is deleted or not a publish entity.
    if (!AppServer::Utility::SqlUtil(db).isLiveEntity(guid, Entity::Publish))
        return false;
    const QString user = session->userGuid();
    if (user == AppServer::AccessValidator::instance()->adminGuid(db))
        return true;
    AppServer::PropertyAccess access(session, PublishBundle, guid, AppServer::PropertyAccess::Local);
    // Relies on user not being empty, which mayLink has made sure of. Otherwise a publish entity
    // without a stored creator would compare equal to a session without a user.
    return access.isValid() && access.readValue(qint32(AppServer::PropertyIds::Creator)).toString() == user;
}

// Whether the session's user may change guid: the write right of its type and write_context.
bool mayWrite(Session* session, const QString& guid)
{
    AppServer::AccessValidator* validator = AppServer::AccessValidator::instance();
    AppServer::Database* db = session->database();
    // A calendar is not a context object; its own rule says who writes it.
    if (AppServer::DbEntityCache::instance()->entityTypeIdFromGuid(guid, db) == Entity::Calendar)
        return AppServer::CalendarServer::SharedFunctionality(session).mayWriteCalendar(guid);
    // Both rights are needed: the one for the entity's type and the one for the context this
    // particular object lies in.
    return validator->validateAccess(session->userGuid(), validator->writeAccessFromGuid(guid, db), db)
           && validator->hasContextAccess(session, guid, AppServer::AccessTypeIds::WriteContext);
}

// A link between a publish entity and the object it publishes is made only by the publish
// entity's creator (or the administrator), and only to objects that user may write: otherwise
// anyone could publish, or unpublish, what others own. Without a signed-in user the server
// writes for itself, and no rule applies.
bool mayLink(Session* session, qint32 entityId, const QVariant& value, bool fromPublishEntity)
{
    if (!session || session->userGuid().isEmpty())
        return true;
    AppServer::Database* db = session->database();
    const QString own = AppServer::DbEntityCache::instance()->guidFromEntityId(entityId, db);
    QStringList guids;
    // An entity id without a guid is refused here, as is a value that cannot be read as a list of
    // guids.
    if (own.isEmpty() || !EntityLinks::guidList(value, &guids))
        return false;
    // Decides which end of the link entityId is. If it is the publish entity, the user has to own
    // it and the guids are the objects to publish.
    if (fromPublishEntity && !ownsPublishEntity(session, own))
        return false;
    // The right asked for depends on the direction: objects named by a publish entity have to be
    // writable, and publish entities named by an object have to be owned. One guid that does not
    // pass refuses the entire value.
    for (const QString& guid : qAsConst(guids)) {
        if (fromPublishEntity ? !mayWrite(session, guid) : !ownsPublishEntity(session, guid))
            return false;
    }
    return true;
}

} // namespace PublishLinks

bool writePropertyPublishedEntities(Session* session, qint32 entityId, const QVariant& value)
{
    // The check stands left of the &&, so replace() does not run on a refused value.
    return PublishLinks::mayLink(session, entityId, value, true)
           && EntityLinks(session, entityId).replace(Link::Related, {}, value);
}

QVariant readPropertyPublishedBy(Session* session, qint32 entityId)
{
    return linkedList(session, entityId, Link::RelatedBy, {Entity::Publish});
}

bool writePropertyPublishedBy(Session* session, qint32 entityId, const QVariant& value)
{
    // Here entityId is the published object and the value names the publish entities, hence false
    // for the direction.
    return PublishLinks::mayLink(session, entityId, value, false)
           && EntityLinks(session, entityId).replace(Link::RelatedBy, {Entity::Publish}, value);
}

QVariant readPropertyBoard(Session* session, qint32 entityId)
{
    // Without a board the value is invalid, not an empty string.
    return firstOr(EntityLinks(session, entityId).fast(Link::Child, {Entity::Board}), QVariant());
}

QVariant readPropertyOnBoards(Session* session, qint32 entityId)
{
    return linkedList(session, entityId, Link::Parent, {Entity::Board});
}

// Converts the batch result to variants and adds nothing for entities that readBatchLinkedGuids
// left out.
QHash<qint32, QVariant> readPropertiesOnBoards(const AppServer::EntityBatch& batch)
{
    QHash<qint32, QVariant> values;
    const QHash<qint32, QStringList> lists = AppServer::readBatchLinkedGuids(batch, Link::Parent, {Entity::Board});
    for (auto it = lists.cbegin(); it != lists.cend(); ++it)
        values.insert(it.key(), it.value());
    return values;
}

namespace {

const QString BoardColumnItemsKey = QStringLiteral("boardColumnItems");
const QString BoardColumnGuidKey = QStringLiteral("guid");

// The column properties clients read and write: the column bundle's client-writable references.
QList<qint32> clientColumnProperties()
{
    QList<qint32> ids;
    const AppServer::PropertyBundle* bundle =
        AppServer::PropertyDb::instance()->bundleFromId(AppServer::BundleIds::BoardColumn);
    // Without the bundle the list stays empty, and columns are then read without properties of
    // their own.
    if (!bundle)
        return ids;
    for (const AppServer::PropertyRef* ref : bundle->propertyRefs()) {
        // Both conditions have to hold: a property that clients may read but not write is left out
        // too.
        if ((ref->flags() & AppServer::PropertyRef::Readable) && ref->isRemoteWritable())
            ids.append(ref->property()->id());
    }
    return ids;
}

// The column's tasks and projects that the requester may read, in the column's order.
QJsonArray readColumnItems(Session* session, Links& store, AppServer::PropertyAccess& taskAccess,
                           const QString& columnGuid)
{
    // The filter runs before any item is read, so names and tags of tasks the requester may not
    // read do not get into the answer.
    const QStringList readable = AppServer::AccessValidator::instance()->contextAccessFilter(
        session, store.getLinks(columnGuid, Link::Related, {Entity::Task, Entity::Project}),
        AppServer::AccessTypeIds::ReadContext);
    AppServer::DbEntityCache* entities = AppServer::DbEntityCache::instance();
    QJsonArray items;
    for (const QString& item : readable) {
        const qint32 type = entities->entityTypeIdFromGuid(item, session->database());
        QJsonObject properties;
        // The access object is set up for the task bundle, so just tasks are read through it. A
        // project keeps an empty "properties" object, which gives all items the same keys.
        if (type == Entity::Task && taskAccess.setEntityFromGuid(item))
            properties = taskAccess.readObject();
        items.append(QJsonObject{{BoardColumnGuidKey, item},
                                 {QStringLiteral("entityType"), entities->entityNameFromId(type)},
                                 {QStringLiteral("properties"), properties}});
    }
    return items;
}

// The written columns as maps; false for anything but a list (or JSON array) of maps.
bool columnMaps(const QVariant& value, QList<QVariantMap>* columns)
{
    QVariantList list;
    // toVariantList() also converts the objects inside, so elements from a JSON array arrive below
    // as maps. The test for QJsonObject serves variant lists that carry JSON objects.
    if (value.userType() == QMetaType::QJsonArray)
        list = value.toJsonArray().toVariantList();
    else if (value.userType() == QMetaType::QVariantList)
        list = value.toList();
    else
        return false;
    // One wrong element refuses the value, but the columns before it have already been appended,
    // so the caller must not use the list after false.
    for (const QVariant& element : qAsConst(list)) {
        if (element.userType() == QMetaType::QJsonObject)
            columns->append(element.toJsonObject().toVariantMap());
        else if (element.userType() == QMetaType::QVariantMap)
            columns->append(element.toMap());
        else
            return false;
    }
    return true;
}

// The column's values of properties the column bundle holds; other keys ("guid",
// "boardColumnItems") are no properties. A refused or failed value is skipped: the column and
// the rest of the board are still written.
void writeColumnValues(AppServer::PropertyAccess& access, const QVariantMap& column)
{
    const AppServer::PropertyDb* properties = AppServer::PropertyDb::instance();
    for (auto it = column.cbegin(); it != column.cend(); ++it) {
        // A known name is not enough: the schema may have a property of that name that the column
        // bundle does not hold, so the bundle is asked as well.
        const AppServer::Property* property = properties->propertyFromName(it.key());
        if (property && access.bundle()->propertyRefById(property->id()))
            access.writeValue(property->id(), it.value());
    }
}

// The item guids of a column map, in order, empty ones left out.
QStringList columnItemGuids(const QVariantMap& column)
{
    QStringList guids;
    // Just the guid of an item counts. What the read form adds, such as "entityType" and
    // "properties", may be sent back and is ignored.
    const QVariantList items = column.value(BoardColumnItemsKey).toList();
    for (const QVariant& item : items) {
        const QString guid = item.toMap().value(BoardColumnGuidKey).toString();
        if (!guid.isEmpty())
            guids.append(guid);
    }
    return guids;
}

// Everything of writePropertyBoardColumns but the savepoint: false at the first failure.
bool writeBoardColumns(Session* session, const QString& boardGuid, const QList<QVariantMap>& columns)
{
    Links store(session);
    AppServer::Utility::SqlUtil util(session);
    // Taken before the first change. It serves twice: to recognise the board's own columns in the
    // loop, and afterwards to find those that were left out.
    const QStringList current = store.enumerateLinksFast(boardGuid, Link::Child, {Entity::BoardColumn});
    AppServer::PropertyAccess access(session, AppServer::BundleIds::BoardColumn, AppServer::PropertyAccess::Remote);
    QStringList written;
    // Worked example: with current columns [A, B] and written columns [B, one without guid], the
    // new one gets guid N and written becomes [B, N]. The child links are then set to that list in
    // that order, and A is marked deleted.
    for (const QVariantMap& column : columns) {
        QString guid = column.value(BoardColumnGuidKey).toString();
        // A column without guid is new. One that names a guid must be in current and must not have
        // been named before in this value, so [A, A] is refused as well.
        if (guid.isEmpty()) {
            guid = util.createEntity(session, Entity::BoardColumn);
        } else if (!current.contains(guid) || written.contains(guid)) {
            // Only this board's own columns: any other entity would be rewritten and moved here.
            qDebug() << "[PROPERTY ERROR] Not a column of board" << boardGuid << ":" << guid;
            return false;
        }
        // Covers both ways to get here: an empty guid means createEntity failed, and
        // setEntityFromGuid can fail for an existing column too.
        if (guid.isEmpty() || !access.setEntityFromGuid(guid))
            return false;
        writeColumnValues(access, column);
        // The key's presence matters, not just its content. A column sent without it keeps its
        // items, while one sent with an empty list loses its links to tasks and projects.
        if (column.contains(BoardColumnItemsKey)
            && !store.setLinks(Link::Related, guid, {Entity::Task, Entity::Project}, columnItemGuids(column)))
            return false;
        written.append(guid);
    }
    // Unlinked while still live (the store lists and removes links of live entities only),
    // then deleted.
    if (!store.setLinks(Link::Child, boardGuid, {Entity::BoardColumn}, written))
        return false;
    // Works on the list from before the write, so newly created columns cannot be deleted by it.
    for (const QString& guid : current) {
        if (!written.contains(guid) && !util.markAsDeleted(guid))
            return false;
    }
    // The columns are entities of their own, so changing them does not by itself touch the board;
    // this records the change on the board under the session's user.
    util.touchEntity(boardGuid, session->userGuid(), false);
    return true;
}

} // namespace

QVariant readPropertyBoardColumns(Session* session, qint32 entityId)
{
    const EntityLinks board(session, entityId);
    if (!board.isValid())
        return QVariant();
    AppServer::PropertyAccess columnAccess(session, AppServer::BundleIds::BoardColumn,
                                           AppServer::PropertyAccess::Remote);
    columnAccess.setProperties(clientColumnProperties());
    // Both access objects are set up once and then pointed at column after column and task after
    // task. The tasks get a short property set, as a board shows many of them.
    AppServer::PropertyAccess taskAccess(session, AppServer::BundleIds::Task, AppServer::PropertyAccess::Local);
    taskAccess.setProperties(QList<qint32>{AppServer::PropertyIds::ResponsibleUser, AppServer::PropertyIds::Tags,
                                           AppServer::PropertyIds::Name, AppServer::PropertyIds::RootProject});
    Links store(session);
    QJsonArray columns;
    // getLinks gives the columns in the order writePropertyBoardColumns stored them.
    for (const QString& guid : store.getLinks(board.guid(), Link::Child, {Entity::BoardColumn})) {
        // A column whose properties cannot be loaded is still listed, with its guid and items.
        QJsonObject column = columnAccess.setEntityFromGuid(guid) ? columnAccess.readObject() : QJsonObject();
        column.insert(BoardColumnGuidKey, guid);
        column.insert(BoardColumnItemsKey, readColumnItems(session, store, taskAccess, guid));
        columns.append(column);
    }
    return columns;
}

bool writePropertyBoardColumns(Session* session, qint32 entityId, const QVariant& value)
{
    const EntityLinks board(session, entityId);
    QList<QVariantMap> columns;
    // The entity's type is tested as well, since the columns would otherwise be created under
    // whatever entity the id names.
    if (!board.isValid() || !columnMaps(value, &columns)
        || AppServer::DbEntityCache::instance()->entityTypeIdFromEntityId(entityId, board.database()) != Entity::Board)
        return false;
    // Columns are created, rewritten, linked and deleted one after another; without the savepoint
    // a failure halfway would leave a mixture of the old and the new board.
    AppServer::SqlSavepoint savepoint(board.database());
    return savepoint.isActive() && writeBoardColumns(session, board.guid(), columns) && savepoint.commit();
}

QVariant readPropertyBoardRevision(Session* session, qint32 entityId)
{
    const EntityLinks board(session, entityId);
    return board.isValid() ? QVariant(AppServer::BoardRevision::of(session, board.guid())) : QVariant();
}

QVariant readPropertyParentProject(Session* session, qint32 entityId)
{
    const EntityLinks own(session, entityId);
    if (!own.isValid())
        return QVariant();
    // Stored links of older versions may hold cycles that the link store refuses today.
    QSet<QString> seen{own.guid()};
    // The entity's own guid is already in seen, so a chain that leads back to the start ends just
    // like one that loops further up.
    QString current = own.guid();
    Links store(session);
    // Example: a subtask S lies in task T, which lies in project P. The first step finds T, a
    // task, and goes on from there; the second finds P and returns it.
    for (;;) {
        const QPair<QString, qint32> parent = firstParent(session, store, current);
        // Ends the walk with an empty string when there is no parent, when the listing failed, or
        // when the parent was visited before.
        if (parent.first.isEmpty() || seen.contains(parent.first))
            return QString();
        // firstParent asks for projects and tasks alone, so a parent that is not a task is the
        // project looked for.
        if (parent.second != Entity::Task)
            return parent.first;
        seen.insert(parent.first);
        current = parent.first;
    }
}

namespace {

using Linked = AppServer::LinkBatch::Linked;
using AppServer::LinkChains;

// The ids of the entities linked, without the "none" entries.
QVector<qint32> linkedIds(const QHash<qint32, Linked>& linked)
{
    // Entities that share a project contribute its id once each, so the result can hold the same
    // id several times.
    QVector<qint32> ids;
    for (const Linked& entry : linked) {
        if (entry.entityId > 0)
            ids.append(entry.entityId);
    }
    return ids;
}

// readPropertyParentProject of each entity of the batch that names one: the chain of first
// parents among tasks and projects, read one level of the whole batch at a time, up to the
// first project; no entity (id 0, empty guid) where that walk finds none.
QHash<qint32, Linked> parentProjectsOf(const AppServer::EntityBatch& batch)
{
    QHash<qint32, Linked> projects;
    LinkChains chains(batch.session(), Link::Parent, {Entity::Project, Entity::Task});
    // The predicate says whether to climb on from a parent. It stops at the first entity that is
    // not a task, so a project can appear only as the last element of a chain.
    const QHash<qint32, LinkChains::Chain> walked =
        chains.follow(batch, [](const Linked& parent) { return parent.entityType == Entity::Task; });
    // The failure is passed on to the caller's batch, because an empty result alone would look as
    // if the entities had no project.
    if (chains.hasFailed()) {
        batch.markFailed();
        return projects;
    }
    const QHash<qint32, QString> own = AppServer::guidsOfBatch(batch);
    // Runs over the entities that have a guid. Others get no entry, which matches the invalid
    // value of the single reader.
    for (auto it = own.cbegin(); it != own.cend(); ++it) {
        const LinkChains::Chain chain = walked.value(it.key());
        // For S in T in P the chain is [T, P] and P is taken. An empty chain means no parent at
        // all, and a chain that ends in a task means that no project was reached; both give the
        // empty Linked.
        projects.insert(it.key(), !chain.isEmpty() && chain.constLast().entityType != Entity::Task ? chain.constLast()
                                                                                                     : Linked());
    }
    return projects;
}

// readPropertyRootProject of each entity of the batch: the top of the chain of first project
// parents above its parent project; no entity where it has no parent project.
QHash<qint32, Linked> rootProjectsOf(const AppServer::EntityBatch& batch)
{
    QHash<qint32, Linked> roots;
    const QHash<qint32, Linked> parents = parentProjectsOf(batch);
    // The second walk starts from the parent projects, not from the batch's own entities, so its
    // chains are keyed by project id.
    const AppServer::EntityBatch level(batch.session(), linkedIds(parents));
    LinkChains chains(batch.session(), Link::Parent, {Entity::Project});
    // Climbs as long as there is a further project, so the last element of a chain is the topmost
    // one.
    const QHash<qint32, LinkChains::Chain> walked = chains.follow(level, [](const Linked&) { return true; });
    // parentProjectsOf reports its failure through the batch, so that has to be asked here
    // together with the second walk's own state.
    if (batch.hasFailed() || chains.hasFailed()) {
        batch.markFailed();
        return roots;
    }
    for (qint32 entityId : batch.entityIds()) {
        const Linked parent = parents.value(entityId);
        const LinkChains::Chain chain = walked.value(parent.entityId);
        // With task T in project P and P in project R, the parent is P, its chain is [R] and the
        // root is R. If P has no parent project, its chain is empty and P is the root itself.
        // Without a parent project the lookup uses id 0, finds nothing and passes the empty Linked
        // on.
        roots.insert(entityId, chain.isEmpty() ? parent : chain.constLast());
    }
    return roots;
}

} // namespace

QHash<qint32, QVariant> readPropertiesParentProject(const AppServer::EntityBatch& batch)
{
    QHash<qint32, QVariant> values;
    const QHash<qint32, Linked> projects = parentProjectsOf(batch);
    // An id of 0 stands for no project and becomes an empty string, as in the single reader, so
    // clients see the same value either way.
    for (auto it = projects.cbegin(); it != projects.cend(); ++it)
        values.insert(it.key(), it.value().entityId > 0 ? it.value().guid : QString());
    return values;
}

QVariant readPropertyRootProject(Session* session, qint32 entityId)
{
    // toString() makes an empty string of an invalid value, so an unknown entity reads as having
    // no root project.
    const QString parentProject = readPropertyParentProject(session, entityId).toString();
    if (parentProject.isEmpty())
        return QString();
    QSet<QString> seen{parentProject};
    QString current = parentProject;
    Links store(session);
    for (;;) {
        const QStringList parents = EntityLinks(session, current, &store).fast(Link::Parent, {Entity::Project});
        // The top is reached when a project has no parent project. If stored links form a circle,
        // the walk stops before the repeat: starting at P with P in Q and Q in P, it moves to Q,
        // sees P again and returns Q.
        if (parents.isEmpty() || seen.contains(parents.first()))
            return current;
        current = parents.first();
        seen.insert(current);
    }
}

QHash<qint32, QVariant> readPropertiesRootProject(const AppServer::EntityBatch& batch)
{
    QHash<qint32, QVariant> values;
    const QHash<qint32, Linked> roots = rootProjectsOf(batch);
    for (auto it = roots.cbegin(); it != roots.cend(); ++it)
        values.insert(it.key(), it.value().entityId > 0 ? it.value().guid : QString());
    return values;
}

QVariant readPropertyRootProjectName(Session* session, qint32 entityId)
{
    const QString root = readPropertyRootProject(session, entityId).toString();
    if (root.isEmpty())
        return QString();
    AppServer::OrvoSqlQuery query(session->database());
    // Looks the name up by guid, because that is what the root project's reader returns; the join
    // finds the entity id under which the name is filed.
    query.prepare(QStringLiteral("SELECT field_value  FROM field_name_data       JOIN       entity_data ON "
                                 "entity_data.guid = ? AND                       entity_data.entity_id = "
                                 "field_name_data.entity_id"));
    query.addBindValue(root);
    // A failed statement and a project without a name both give an empty string.
    if (!query.exec() || !query.next())
        return QString();
    return query.value(0).toString();
}

QHash<qint32, QVariant> readPropertiesRootProjectName(const AppServer::EntityBatch& batch)
{
    QHash<qint32, QVariant> values;
    const QHash<qint32, Linked> roots = rootProjectsOf(batch);
    // The names belong to the root projects, so they are read through a batch of their own and
    // come back keyed by root id, not by the ids of the calling batch.
    const AppServer::EntityBatch level(batch.session(), linkedIds(roots));
    // In SQLite, CROSS JOIN keeps the tables in the written order, so the statement goes through
    // the given ids and looks up a name for each instead of scanning the names.
    const QHash<qint32, QVariant> names = level.readValues(
        QStringLiteral("SELECT data.entity_id, data.field_value FROM $ids AS ids"
                       " CROSS JOIN field_name_data AS data ON data.entity_id = ids.v"));
    if (level.hasFailed() || batch.hasFailed()) {
        batch.markFailed();
        return values;
    }
    // Goes back from root to entity: several entities with one root project pick up the same name,
    // which was read once for the batch.
    for (auto it = roots.cbegin(); it != roots.cend(); ++it)
        values.insert(it.key(), it.value().entityId > 0 ? names.value(it.value().entityId).toString() : QString());
    return values;
}

QVariant readPropertyBranches(Session* session, qint32 entityId)
{
    const EntityLinks own(session, entityId);
    if (!own.isValid())
        return QVariant();
    // The context of a branch link is the tag that names the branch, hence the listing with
    // resolved context guids.
    const QJsonObject listing =
        own.listing(Link::Branch, {}, Links::ResolveContextGuid, Links::DefaultOffsetCount);
    QJsonArray branches;
    // A failed listing reads as an entity without branches; the invalid value is left to entities
    // that do not exist.
    if (!listing.value(QStringLiteral("success")).toBool())
        return branches;
    QSet<QString> seen;
    for (const QJsonValue& link : listing.value(QStringLiteral("links")).toArray()) {
        const QString context = link.toObject().value(QStringLiteral("contextGuid")).toString();
        // Several links can share one branch. The first one sets the branch's place in the list
        // and the others are passed over.
        if (seen.contains(context))
            continue;
        // Noted before the name is read, so that a tag without a usable name is not looked up
        // again for the next link.
        seen.insert(context);
        const QString name = tagName(session, context);
        if (!name.isEmpty())
            branches.append(branchObject(name, context));
    }
    return branches;
}

QVariant readPropertyInBranch(Session* session, qint32 entityId)
{
    const EntityLinks own(session, entityId);
    if (!own.isValid())
        return QVariant();
    // An entity outside any project has no branch, whatever links it may hold. The batch reader
    // applies the same rule.
    if (readPropertyParentProject(session, entityId).toString().isEmpty())
        return QJsonObject();
    const QJsonArray links = own.links(Link::RefByBranch, {Entity::Project}, Links::ResolveContextGuid,
                                       Links::DefaultOffsetCount);
    // If there are several branch links, the first one decides.
    const QString context =
        links.isEmpty() ? QString() : links.first().toObject().value(QStringLiteral("contextGuid")).toString();
    const QString name = context.isEmpty() ? QString() : tagName(session, context);
    return name.isEmpty() ? QJsonObject() : branchObject(name, context);
}

QHash<qint32, QVariant> readPropertiesInBranch(const AppServer::EntityBatch& batch)
{
    QHash<qint32, QVariant> values;
    const QHash<qint32, Linked> projects = parentProjectsOf(batch);
    const AppServer::LinkBatch::Lists branches = AppServer::LinkBatch(batch).read(Link::RefByBranch, {Entity::Project});
    // The values stay empty after a failure; the batch is already marked, which tells the caller
    // that the gap does not mean no branch.
    if (batch.hasFailed())
        return values;
    // The branch tags' names, read together through the tag bundle as tagName reads one.
    QHash<qint32, QString> contextOf;
    // One entry per entity that has a branch, so a tag shared by several entities appears several
    // times.
    QStringList contexts;
    for (auto it = projects.cbegin(); it != projects.cend(); ++it) {
        const QVector<Linked> links = branches.value(it.key());
        // Follows readPropertyInBranch: without a parent project the branch links are ignored, and
        // otherwise the first link's context counts.
        const QString context = it.value().entityId > 0 && !links.isEmpty() ? links.first().contextGuid : QString();
        contextOf.insert(it.key(), context);
        if (!context.isEmpty())
            contexts.append(context);
    }
    AppServer::PropertyAccess tags(batch.session(), AppServer::BundleIds::Tag, AppServer::PropertyAccess::Local);
    tags.setProperty(AppServer::PropertyIds::Name);
    // The results are matched by position below, so this depends on entityIdsFromGuids and
    // readObjects returning one element per input in the same order, including for tags that
    // cannot be read.
    const QVector<QJsonObject> read = tags.readObjects(tags.entityIdsFromGuids(contexts));
    QHash<QString, QString> names;
    for (int i = 0; i < contexts.size(); ++i)
        names.insert(contexts.at(i), read.at(i).value(QStringLiteral("name")).toString());
    for (auto it = contextOf.cbegin(); it != contextOf.cend(); ++it) {
        // An entity without a branch has an empty context, for which names holds nothing, so it
        // ends up with the empty object like an entity whose tag has no name.
        const QString name = names.value(it.value());
        values.insert(it.key(), name.isEmpty() ? QJsonObject() : branchObject(name, it.value()));
    }
    return values;
}

QVariant readPropertyMailRead(Session* session, qint32 entityId)
{
    const qint32 user = requestingUserId(session);
    // Without a signed-in user or a valid entity the mail counts as unread; the value is false,
    // not invalid.
    if (user < 1 || entityId < 1)
        return false;
    AppServer::OrvoSqlQuery query(session->database());
    // The mark is kept per mail and user, so one person's reading does not change what others see.
    query.prepare(QStringLiteral("SELECT field_value  FROM field_mail_read WHERE mail_id = ? AND       user_id = ?"));
    query.addBindValue(entityId);
    query.addBindValue(user);
    // No row means that this user has not marked the mail yet, which reads as unread. The order of
    // the conditions matters, since value() needs the record that next() moves to.
    return query.exec() && query.next() && query.value(0).toInt() == 1;
}

bool writePropertyMailRead(Session* session, qint32 entityId, const QVariant& value)
{
    const qint32 user = requestingUserId(session);
    // Takes a real boolean and nothing that merely converts to one: the text "true" or the number
    // 1 is refused.
    if (value.userType() != QMetaType::Bool || user < 1 || entityId < 1)
        return false;
    AppServer::OrvoSqlQuery query(session->database());
    // Replacing rests on the pair of mail and user being unique in the table. Marking a mail
    // unread stores 0 and leaves the row in place.
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO field_mail_read (  mail_id,  user_id,  field_value ) "
                                 "VALUES (  ?,  ?,  ? )"));
    query.addBindValue(entityId);
    query.addBindValue(user);
    query.addBindValue(value.toBool() ? 1 : 0);
    return query.exec();
}

// This reader and the three after it look at Related links from the far end: the task, project,
// invoice or offer relates to the mail. There is no writer for them here.
QVariant readPropertyMailRelatedTasks(Session* session, qint32 entityId)
{
    return linkedList(session, entityId, Link::RelatedBy, {Entity::Task});
}

QVariant readPropertyMailRelatedProjects(Session* session, qint32 entityId)
{
    return linkedList(session, entityId, Link::RelatedBy, {Entity::Project});
}

QVariant readPropertyMailRelatedInvoices(Session* session, qint32 entityId)
{
    return linkedList(session, entityId, Link::RelatedBy, {Entity::Invoice});
}

QVariant readPropertyMailRelatedOffers(Session* session, qint32 entityId)
{
    return linkedList(session, entityId, Link::RelatedBy, {Entity::Offer});
}

namespace {

using DateEvents = AppServer::ControllingServer::SharedFunctionality;

// The private date field of a planning date: on the entity itself, or on a task's or project's
// date event.
const AppServer::FieldValueProperty& planningDateField(int eventType)
{
    // The two field objects are built on the first call and reused afterwards; they hold no
    // entity, which is passed with each read or write.
    static const AppServer::FieldValueProperty due(AppServer::PropertyIds::DueDate, QStringLiteral("dueDate"),
                                                   DateEvents::dateTableFromEventType(DateEvents::DueDate),
                                                   AppServer::FieldValueProperty::DateTime);
    static const AppServer::FieldValueProperty start(
        AppServer::PropertyIds::StartDateEstimated, QStringLiteral("startDateEstimated"),
        DateEvents::dateTableFromEventType(DateEvents::EstimatedStart), AppServer::FieldValueProperty::DateTime);
    // Any event type other than DueDate gets the start field, so a third kind of date would need
    // its own field and branch here.
    return eventType == DateEvents::DueDate ? due : start;
}

bool carriesDateEvents(Session* session, qint32 entityId)
{
    const qint32 type = AppServer::DbEntityCache::instance()->entityTypeIdFromEntityId(entityId, session->database());
    return type == Entity::Task || type == Entity::Project;
}

QVariant readPlanningDate(Session* session, qint32 entityId, int eventType)
{
    if (!session || !session->database())
        return QVariant();
    // Entities other than tasks and projects keep the date under their own id, so no event has to
    // be found.
    if (!carriesDateEvents(session, entityId))
        return planningDateField(eventType).readFieldValueDateTime(session, entityId);
    AppServer::DbEntityCache* entities = AppServer::DbEntityCache::instance();
    QString event;
    {
        DateEvents store(session);
        event = store.getDateEvent(eventType, entities->guidFromEntityId(entityId, session->database()));
    }
    // A task or project without a date event has no such date.
    if (event.isEmpty())
        return QVariant();
    // The same field is read as above, but under the event's id instead of the entity's.
    return planningDateField(eventType).readFieldValueDateTime(session,
                                                                entities->entityIdFromGuid(event, session->database()));
}

// readPlanningDate of each entity of the batch: the entities' own fields with one statement, the
// first date event of each task and project with one, and those events' fields with one more.
QHash<qint32, QVariant> readPlanningDates(const AppServer::EntityBatch& batch, int eventType)
{
    QHash<qint32, QVariant> dates;
    AppServer::Database* db = AppServer::databaseOf(batch.session());
    if (!db)
        return dates;
    // Fetches the types of the whole batch at once, so that it can be split without one lookup per
    // entity.
    const QHash<qint32, AppServer::DbEntityCache::CachedProperties> records =
        AppServer::DbEntityCache::instance()->recordsFromEntityIds(batch.entityIds(), db);
    QVector<qint32> carriers;
    QVector<qint32> others;
    for (qint32 entityId : batch.entityIds()) {
        // The conditional picks one of the two lists and the id is appended to it, so an id lands
        // in exactly one list.
        const qint32 type = records.value(entityId).entityTypeId;
        (type == Entity::Task || type == Entity::Project ? carriers : others).append(entityId);
    }
    const AppServer::FieldValueProperty& field = planningDateField(eventType);
    // This batch and the two below are separate objects with their own failure marks, which is why
    // all three are asked before the dates are used.
    const AppServer::EntityBatch own(batch.session(), others);
    dates = field.readFieldValues(own);
    const AppServer::EntityBatch dated(batch.session(), carriers);
    // As getDateEvent: the first event the link store lists.
    const AppServer::LinkBatch::Lists events =
        AppServer::LinkBatch(dated).read(DateEvents::linkTypeFromEventType(eventType), {Entity::Event});
    QHash<qint32, qint32> eventOf;
    QVector<qint32> eventIds;
    for (auto it = events.cbegin(); it != events.cend(); ++it) {
        if (it.value().isEmpty())
            continue;
        // Ties the task or project to its event, so that the date read under the event's id can be
        // handed back under the entity's.
        eventOf.insert(it.key(), it.value().first().entityId);
        eventIds.append(it.value().first().entityId);
    }
    const AppServer::EntityBatch eventBatch(batch.session(), eventIds);
    const QHash<qint32, QVariant> eventDates = field.readFieldValues(eventBatch);
    // Any failed part discards everything, including the dates already read from the entities' own
    // fields, so the caller does not take a partial result for a complete one.
    if (own.hasFailed() || dated.hasFailed() || eventBatch.hasFailed()) {
        batch.markFailed();
        return {};
    }
    // The entities' own dates are in the map already. These ids come from the other list, so
    // nothing is overwritten.
    for (auto it = eventOf.cbegin(); it != eventOf.cend(); ++it) {
        const QVariant date = eventDates.value(it.value());
        // An event without a stored date leaves its entity out of the result instead of adding an
        // invalid value.
        if (date.isValid())
            dates.insert(it.key(), date);
    }
    return dates;
}

bool writePlanningDate(Session* session, qint32 entityId, const QVariant& value, int eventType)
{
    // Tasks and projects are refused because their dates belong to date events. A value written to
    // their own field would not be seen again, since readPlanningDate looks at the event for these
    // types.
    if (!session || !session->database() || carriesDateEvents(session, entityId))
        return false;
    return planningDateField(eventType).writeFieldValueDateTime(session, entityId, value);
}

} // namespace

QVariant readPropertyDueDate(Session* session, qint32 entityId)
{
    return readPlanningDate(session, entityId, DateEvents::DueDate);
}

QHash<qint32, QVariant> readPropertiesDueDate(const AppServer::EntityBatch& batch)
{
    return readPlanningDates(batch, DateEvents::DueDate);
}

bool writePropertyDueDate(Session* session, qint32 entityId, const QVariant& value)
{
    return writePlanningDate(session, entityId, value, DateEvents::DueDate);
}

QVariant readPropertyStartDateEstimated(Session* session, qint32 entityId)
{
    return readPlanningDate(session, entityId, DateEvents::EstimatedStart);
}

QHash<qint32, QVariant> readPropertiesStartDateEstimated(const AppServer::EntityBatch& batch)
{
    return readPlanningDates(batch, DateEvents::EstimatedStart);
}

bool writePropertyStartDateEstimated(Session* session, qint32 entityId, const QVariant& value)
{
    return writePlanningDate(session, entityId, value, DateEvents::EstimatedStart);
}

// ---------------------------------------------------------------------------------------------
// Calendar text for calendar programs outside the system

namespace {

using CalendarStore = AppServer::CalendarServer::SharedFunctionality;

// The calendar's iCalendar text, from the cache unless the cache may lack a change (ICalCache).
// A calendar without a modification time is exported on every read.
QString calendarText(Session* session, qint32 calendarId, const QString& calendarGuid)
{
    AppServer::PropertyAccess calendar(session, AppServer::CalendarServer::CalendarBundle, AppServer::PropertyAccess::Local);
    // A calendar that cannot be opened ends up with an invalid time, the same as one without a
    // modification time.
    const QDateTime lastChange = calendar.setEntityId(calendarId)
        ? calendar.readValue(AppServer::PropertyIds::LastModifiedTime).toDateTime()
        : QDateTime();
    const AppServer::ICalCache cache(session->database());
    const QString cached = cache.fresh(calendarId, lastChange);
    // Tests for null, not for empty: a null string means there is no usable entry, while an empty
    // cached text would be a valid hit.
    if (!cached.isNull())
        return cached;
    const QString text = CalendarStore(session).exportIcal(calendarGuid);
    // A failed cache write is logged and nothing more. The text is complete, and the next read can
    // export it again.
    if (!cache.keep(calendarId, text))
        qDebug() << Q_FUNC_INFO << "iCalendar cache not written for" << calendarGuid;
    return text;
}

// The calendars whose events the export of calendarGuid lists (see enumerateEvents with
// SubProjectCalendars): the calendar and, for a project's calendar, the calendars attached to
// every project below that project.
QStringList exportedCalendars(Session* session, const QString& calendarGuid)
{
    QStringList calendars{calendarGuid};
    // A calendar that belongs to no project shows no sub-project calendars, so the list stays at
    // the calendar itself.
    const QStringList owners = EntityLinks(session, calendarGuid).fast(Link::Parent, {Entity::Project});
    if (owners.isEmpty())
        return calendars;
    // Guards against projects reachable by two paths and against circles in the links, which would
    // otherwise keep the walk going or list calendars twice.
    QSet<QString> visited{owners.first()};
    QStringList pending{owners.first()};
    // Example: project P owns the calendar, Q lies in P and R lies in Q. The walk takes P and
    // finds Q, then takes Q and finds R, so the result is the calendars of P, Q and R.
    while (!pending.isEmpty()) {
        const QString project = pending.takeLast();
        for (const QString& child : EntityLinks(session, project).fast(Link::Child, {Entity::Project})) {
            if (visited.contains(child))
                continue;
            visited.insert(child);
            // Queued before its calendar is looked at, so the projects below one without a
            // calendar are still reached.
            pending.append(child);
            // Takes the first calendar in order, the same one readPropertyAttachedCalendar gives.
            const QVariant attached =
                firstOr(EntityLinks(session, child).ordered(Link::Child, {Entity::Calendar}), QVariant());
            if (attached.isValid())
                calendars.append(attached.toString());
        }
    }
    return calendars;
}

// The own calendars (parents) of the live events shown in the live calendars among calendars,
// each once, in one statement rather than one parent read per event; ok false when it failed.
QStringList ownCalendarsOfEvents(Session* session, const QStringList& calendars, bool* ok)
{
    AppServer::Database* db = session->database();
    AppServer::DbRelationCache* options = AppServer::DbRelationCache::instance();
    // One question mark per calendar, so three calendars give "?,?,?". Just the marks go into the
    // statement text; the guids are bound as values.
    QStringList placeholders;
    for (int i = 0; i < calendars.size(); ++i)
        placeholders << QStringLiteral("?");
    AppServer::OrvoSqlQuery query(db);
    // Reads the links in two directions. In "shown" an event relates to one of the given
    // calendars, which is how it appears there; in "own" the event is the child, and the other end
    // is the owner whose guid is returned.
    query.prepare(QStringLiteral("SELECT DISTINCT owner.guid FROM entity_data AS cal"
                                 " JOIN field_relative_data AS shown ON shown.field_value_id = cal.entity_id"
                                 "  AND shown.field_option_id = ?"
                                 " JOIN entity_data AS event ON event.entity_id = shown.entity_id"
                                 "  AND event.deleted = 0 AND event.entity_type = ?"
                                 " JOIN field_relative_data AS own ON own.field_value_id = event.entity_id"
                                 "  AND own.field_option_id = ?"
                                 " JOIN entity_data AS owner ON owner.entity_id = own.entity_id"
                                 " WHERE cal.deleted = 0 AND cal.guid IN (%1)")
                      .arg(placeholders.join(QLatin1Char(','))));
    // The binding order has to follow the question marks in the text: the Related option, the
    // event type, the Child option and then the calendars of the IN list.
    query.addBindValue(options->dbIdFromType(Link::Related, db));
    query.addBindValue(AppServer::DbEntityCache::instance()->dbIdFromEntityType(Entity::Event, db));
    query.addBindValue(options->dbIdFromType(Link::Child, db));
    for (const QString& calendar : calendars)
        query.addBindValue(calendar);
    QStringList owners;
    *ok = query.exec();
    while (*ok && query.next())
        owners << query.value(0).toString();
    return owners;
}

// Whether the requester may read every calendar whose events the export of calendarGuid holds:
// the calendar itself and each exported event's own calendar (the all-projects calendar and a
// project's calendar show the events of other calendars).
bool mayReadExportedCalendars(Session* session, const QString& calendarGuid)
{
    CalendarStore store(session);
    // Asked first, so a requester without access to the calendar itself costs no walk through
    // projects and events.
    if (!store.mayReadCalendar(calendarGuid))
        return false;
    bool ok = false;
    const QStringList owners = ownCalendarsOfEvents(session, exportedCalendars(session, calendarGuid), &ok);
    // A failed statement leaves the owners unknown and is treated as a refusal, not as an export
    // without foreign events.
    if (!ok)
        return false;
    for (const QString& owner : owners) {
        // One calendar the requester may not read refuses the whole export; events are not
        // filtered out singly. The calendar itself was checked above and is skipped.
        if (owner != calendarGuid && !store.mayReadCalendar(owner))
            return false;
    }
    return true;
}

} // namespace

QVariant readPropertyIcal(Session* session, qint32 entityId)
{
    AppServer::Database* db = session ? session->database() : nullptr;
    if (!db)
        return QVariant();
    const QString guid = AppServer::DbEntityCache::instance()->guidFromEntityId(entityId, db);
    // An unknown id and a missing right give the same invalid value. The check has to stand before
    // calendarText, because the cached text is filed by calendar and not by reader.
    if (guid.isEmpty() || !mayReadExportedCalendars(session, guid))
        return QVariant();
    return calendarText(session, entityId, guid);
}

QVariant readPropertyPublishedContent(Session* session, qint32 entityId)
{
    const EntityLinks own(session, entityId);
    const QStringList calendars = own.fast(Link::Related, {Entity::Calendar});
    if (calendars.isEmpty())
        return QVariant();
    // A publish entity serves one calendar; should it name several, the last one listed.
    const QString calendarGuid = calendars.constLast();
    // The link gives a guid, but the cache is keyed by id, so both are needed for calendarText.
    const qint32 calendarId = AppServer::DbEntityCache::instance()->entityIdFromGuid(calendarGuid, own.database());
    if (calendarId < 1)
        return QVariant();
    return calendarText(session, calendarId, calendarGuid);
}
