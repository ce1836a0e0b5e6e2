/*
 * Keeps the rows of an invoice or offer as child entities of the document, together with the tasks
 * and projects a row stands for, those the document covers without a row, and the type a row turns
 * into. Values pass through the checks of the business layer first; then links say which entities
 * belong together, separate order data says in which sequence, and PropertyAccess carries the
 * rows' own fields. The readers of rows and of row ids share one guid listing, so positions in
 * both results match. Writers that touch several stores work inside a savepoint, and pushes are
 * queued after it has been committed.
 */
#include "lineitemproperties.h"

#include "invoicerelationproperties.h"
#include "business/invoicevaluechecks.h"
#include "db/orvosqlquery.h"
#include "db/sqlsavepoint.h"
#include "functions/serverfunction.h"
#include "generic/genericserver.h"
#include "links/linkserver.h"
#include "projects/projectserver.h"
#include "projects/projectsetproperties.h"
#include "protocol/eventdata.h"
#include "protocol/eventtarget.h"
#include "protocol/pushfactory.h"
#include "relations/entitylinks.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/dbrelationcache.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "schema/sqlutil.h"
#include "session/session.h"
#include "tasks/taskserver.h"
#include "tasks/tasksetproperties.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QStringList>

using AppServer::DispatchResult;
using AppServer::Session;

namespace {

namespace LineItemLink = AppServer::LinkTypeIds;
namespace LineItemEntity = AppServer::EntityTypeIds;
using LineItemLinks = AppServer::LinkServer::SharedFunctionality;
using LineItemOrder = AppServer::GenericServer::SharedFunctionality;

// Entity type used to filter the document's child links and to create new rows. It is not
// interchangeable with the bundle id below, which tells PropertyAccess which set of properties to
// work with.
constexpr qint32 LineItemType = 16;
constexpr qint32 LineItemBundle = 15;
// Orders of a line item's references under the "related" option, one per target type.
constexpr int LineItemTaskOrder = 7;
// Both lists are ordered under the same line item and the same option, so this number is what
// keeps the project order from overwriting the task order.
constexpr int LineItemProjectOrder = 8;

// The keys of the line items' values are the checks' own, so that what the writers store is
// what the checks accepted.
using AppServer::LineItemGuidKey;
using AppServer::LineItemProjectsKey;
using AppServer::LineItemTasksKey;

qint32 lineItemDocumentType(Session* session, qint32 entityId)
{
    return AppServer::DbEntityCache::instance()->entityTypeIdFromEntityId(entityId, session->database());
}

// Uses getLinks because the callers need the stored sequence; where membership is enough, the
// writer calls enumerateLinksFast instead.
QStringList lineItemGuidsInOrder(Session* session, const QString& documentGuid)
{
    LineItemLinks store(session);
    return store.getLinks(documentGuid, LineItemLink::Child, {LineItemType});
}

// Order data is filed under the database's own id of the relation, not under the LinkTypeIds
// constant, so the reader and the writer both fetch it here.
qint32 lineItemRelatedOption(Session* session)
{
    return AppServer::DbRelationCache::instance()->dbIdFromType(LineItemLink::Related, session->database());
}

// Pushes telling clients that a reference to each task or project was written; queued into the
// caller's PushBatch, so they leave only once its transaction is committed.
void lineItemQueueModified(Session* session, const QStringList& tasks, const QStringList& projects)
{
    // The requester's guid travels in each push beside the guid of the task or project, so one
    // EventData serves both loops.
    const AppServer::EventData user(QStringLiteral("requestUserGuid"), session->userGuid());
    const AppServer::EventTarget taskTarget(AppServer::TaskServer::staticName(),
                                            AppServer::TaskSetProperties::staticSignature());
    // One push per guid: two tasks and one project queue three pushes.
    for (const QString& task : tasks) {
        AppServer::ServerFunction::queuePush(
            AppServer::PushFactory::build(
                AppServer::TaskSetProperties::eventName(AppServer::TaskSetProperties::TaskModified), taskTarget,
                {AppServer::EventData(LineItemGuidKey, task), user}),
            AppServer::ServerFunction::PushToSubscribers);
    }
    const AppServer::EventTarget projectTarget(AppServer::ProjectServer::staticName(),
                                               AppServer::ProjectSetProperties::staticSignature());
    for (const QString& project : projects) {
        AppServer::ServerFunction::queuePush(
            AppServer::PushFactory::build(
                AppServer::ProjectSetProperties::eventName(AppServer::ProjectSetProperties::ProjectModified),
                projectTarget, {AppServer::EventData(LineItemGuidKey, project), user}),
            AppServer::ServerFunction::PushToSubscribers);
    }
}

// Turns the read form back into plain guids and keeps their order, which lets the writer compare
// old and new lists with a simple ==.
QStringList lineItemStoredGuids(const QJsonArray& entries)
{
    QStringList guids;
    for (const QJsonValue& entry : entries)
        guids.append(entry.toObject().value(LineItemGuidKey).toString());
    return guids;
}

// Replaces the references of one list: links of the stored guids go, the new ones come, and
// the new list becomes the order. False when the store fails.
bool lineItemReplaceReferences(Session* session, const QString& itemGuid, const QStringList& stored,
                               const QStringList& wanted, int order)
{
    LineItemLinks store(session);
    // Old links go before new ones come, because the lists may overlap. With stored [a, b] and
    // wanted [b, c], both a and b are unlinked and then b and c are linked, so b is linked afresh.
    if (!stored.isEmpty() && !store.removeLinks(LineItemLink::Related, itemGuid, stored).first)
        return false;
    if (!wanted.isEmpty()) {
        // The store returns the guids it linked along with its success flag. A shorter list than
        // wanted means some reference is missing, which counts as failure so that the caller's
        // savepoint is not committed.
        const QPair<bool, QStringList> added = store.addLinks(LineItemLink::Related, itemGuid, wanted);
        if (!added.first || added.second.size() != wanted.size())
            return false;
    }
    LineItemOrder orders(session);
    // Runs for an empty wanted list too, so that the order data is set to match the links in that
    // case as well.
    return orders.setOrderData(itemGuid, wanted, lineItemRelatedOption(session), order);
}

// Everything of writePropertyLineItems but the check and the savepoint: false at the first
// failure of the store.
bool lineItemWriteAll(Session* session, qint32 entityId, const QString& documentGuid, const QVariantList& elements)
{
    AppServer::Utility::SqlUtil util(session);
    // Rows the document has before anything changes. Just membership matters here, to find the
    // rows that were left out, so the unsorted listing will do.
    QStringList current;
    {
        LineItemLinks store(session);
        current = store.enumerateLinksFast(documentGuid, LineItemLink::Child, {LineItemType});
    }
    namespace P = AppServer::PropertyIds;
    QList<qint32> properties{P::Name, P::Annotation, P::Rate, P::Quantity, P::LineItemReferences, P::Taxes};
    // What a line becomes when the offer turns into work; an invoice's lines become nothing.
    if (lineItemDocumentType(session, entityId) == LineItemEntity::Offer)
        properties.append(P::SpawnAsType);
    AppServer::PropertyAccess access(session, LineItemBundle, AppServer::PropertyAccess::Local);
    if (!access.setProperties(properties))
        return false;

    // Worked example: current rows A, B, C and written elements C, one without guid, A. The new
    // one gets guid N, so kept is [C, A], created is [N] and sequence is [C, N, A]. B is then
    // marked deleted, N is linked to the document, and sequence becomes the stored order.
    QStringList kept;
    QStringList created;
    QStringList sequence;
    // Guids are not compared with current in this loop. It relies on the caller having run
    // checkPropertyLineItems on the same value, which refuses rows of other documents.
    for (const QVariant& element : elements) {
        QVariantMap line;
        AppServer::lineItemMap(element, &line);
        QString guid = line.value(LineItemGuidKey).toString();
        if (guid.isEmpty()) {
            // The entity exists from here on but is not yet a child of the document; the links are
            // made together after the loop. An empty guid means the creation failed.
            guid = util.createEntity(session, LineItemType);
            if (guid.isEmpty())
                return false;
            created.append(guid);
        } else {
            kept.append(guid);
        }
        sequence.append(guid);
        // One access object is pointed at row after row, so the property set chosen above applies
        // to all of them.
        if (!access.setEntityFromGuid(guid) || !access.writeObject(QJsonObject::fromVariantMap(line)))
            return false;
    }
    // Has to wait until the loop above is done, since a row counts as left out once no element has
    // named it. New rows are not in current and so cannot be hit.
    for (const QString& guid : qAsConst(current)) {
        if (!kept.contains(guid) && !util.markAsDeleted(guid))
            return false;
    }
    // Kept rows are children already; linking is needed for the new ones alone.
    if (!created.isEmpty()) {
        LineItemLinks store(session);
        const QPair<bool, QStringList> linked = store.addLinks(LineItemLink::Child, documentGuid, created);
        if (!linked.first || linked.second.size() != created.size())
            return false;
    }
    // Comes last, when kept and new rows are all linked, and covers both in the order of the
    // written array.
    LineItemOrder orders(session);
    return orders.setOrderData(
        documentGuid, sequence,
        AppServer::DbRelationCache::instance()->dbIdFromType(LineItemLink::Child, session->database()), 0);
}

} // namespace

QVariant readPropertyLineItems(Session* session, qint32 entityId)
{
    const AppServer::EntityLinks document(session, entityId);
    if (!document.isValid())
        return QJsonArray();
    namespace P = AppServer::PropertyIds;
    AppServer::PropertyAccess access(session, LineItemBundle, AppServer::PropertyAccess::Local);
    // The spawn type is asked for whatever the document's type is, although the writer stores it
    // for offers alone.
    access.setProperties(
        QList<qint32>{P::Name, P::Annotation, P::Rate, P::Quantity, P::LineItemReferences, P::Taxes, P::SpawnAsType});
    QJsonArray lines;
    for (const QString& guid : lineItemGuidsInOrder(session, document.guid())) {
        // A row whose properties cannot be loaded still yields an object holding its guid.
        // Dropping it would shift the later rows against lineItemIdsInOrder.
        QJsonObject line = access.setEntityFromGuid(guid) ? access.readObject() : QJsonObject();
        line.insert(LineItemGuidKey, guid);
        lines.append(line);
    }
    return lines;
}

bool writePropertyLineItems(Session* session, qint32 entityId, const QVariant& value)
{
    const AppServer::EntityLinks document(session, entityId);
    if (!document.isValid())
        return false;
    // Leaving this function without commit() gives up whatever lineItemWriteAll did up to then,
    // which is why that helper can simply return false halfway through.
    AppServer::SqlSavepoint savepoint(document.database());
    if (!savepoint.isActive() || AppServer::checkPropertyLineItems(session, entityId, value) != DispatchResult::OK)
        return false;
    QVariantList elements;
    AppServer::lineItemList(value, &elements);
    // The && matters: commit() is reached after all writes have succeeded and not otherwise.
    return lineItemWriteAll(session, entityId, document.guid(), elements) && savepoint.commit();
}

QList<qint32> lineItemIdsInOrder(Session* session, qint32 entityId)
{
    QList<qint32> ids;
    const AppServer::EntityLinks document(session, entityId);
    if (!document.isValid())
        return ids;
    AppServer::DbEntityCache* entities = AppServer::DbEntityCache::instance();
    // Element i is the id of row i in readPropertyLineItems.
    for (const QString& guid : lineItemGuidsInOrder(session, document.guid()))
        ids.append(entities->entityIdFromGuid(guid, document.database()));
    return ids;
}

// For an entity that does not exist the result still has both keys, each with an empty array, so
// the writer and clients need no special case.
QVariant readPropertyLineItemReferences(Session* session, qint32 entityId)
{
    QJsonArray tasks;
    QJsonArray projects;
    const AppServer::EntityLinks item(session, entityId);
    if (item.isValid()) {
        QStringList taskGuids;
        QStringList projectGuids;
        {
            LineItemLinks store(session);
            // Tasks and projects are listed separately because each kind has its own order data; a
            // joint listing could not be sorted with either.
            taskGuids = store.enumerateLinksFast(item.guid(), LineItemLink::Related, {LineItemEntity::Task});
            projectGuids = store.enumerateLinksFast(item.guid(), LineItemLink::Related, {LineItemEntity::Project});
            LineItemOrder orders(session);
            const qint32 option = lineItemRelatedOption(session);
            LineItemOrder::sorted(taskGuids, orders.getOrderData(item.guid(), option, LineItemTaskOrder));
            LineItemOrder::sorted(projectGuids, orders.getOrderData(item.guid(), option, LineItemProjectOrder));
        }
        AppServer::DbEntityCache* entities = AppServer::DbEntityCache::instance();
        for (const QString& guid : qAsConst(taskGuids))
            tasks.append(QJsonObject{{LineItemGuidKey, guid}});
        for (const QString& guid : qAsConst(projectGuids)) {
            // The "deep" flag belongs to the project, not to the reference. It is read from the
            // project here, and the writer stores nothing for it.
            const qint32 project = entities->entityIdFromGuid(guid, item.database());
            projects.append(QJsonObject{{LineItemGuidKey, guid},
                                        {QStringLiteral("deep"), readPropertyDeep(session, project).toBool()}});
        }
    }
    return QJsonObject{{LineItemTasksKey, tasks}, {LineItemProjectsKey, projects}};
}

bool writePropertyLineItemReferences(Session* session, qint32 entityId, const QVariant& value)
{
    const AppServer::EntityLinks item(session, entityId);
    QStringList tasks;
    QStringList projects;
    if (!item.isValid() || AppServer::lineItemParseReferences(session, value, &tasks, &projects) != DispatchResult::OK)
        return false;
    // Reading through the property's own reader gives the lists in stored order, so a mere
    // reordering counts as a change: stored [a, b] against written [b, a] goes on to the
    // replacement.
    const QJsonObject stored = readPropertyLineItemReferences(session, entityId).toJsonObject();
    const QStringList storedTasks = lineItemStoredGuids(stored.value(LineItemTasksKey).toArray());
    const QStringList storedProjects = lineItemStoredGuids(stored.value(LineItemProjectsKey).toArray());
    if (storedTasks == tasks && storedProjects == projects)
        return true;
    {
        // Both lists are replaced even if one is unchanged, and both succeed or neither does. The
        // block ends before the pushes are queued, so a failed write announces nothing.
        AppServer::SqlSavepoint savepoint(item.database());
        if (!savepoint.isActive()
            || !lineItemReplaceReferences(session, item.guid(), storedTasks, tasks, LineItemTaskOrder)
            || !lineItemReplaceReferences(session, item.guid(), storedProjects, projects, LineItemProjectOrder)
            || !savepoint.commit())
            return false;
    }
    // Only the new value's objects: a client that shows a removed reference learns of it when
    // it reloads the line item.
    lineItemQueueModified(session, tasks, projects);
    return true;
}

QVariant readPropertyIncognitoLineItems(Session* session, qint32 entityId)
{
    QJsonArray entries;
    const AppServer::EntityLinks document(session, entityId);
    if (!document.isValid())
        return entries;
    AppServer::DbEntityCache* entities = AppServer::DbEntityCache::instance();
    LineItemLinks store(session);
    // One listing per type yields the grouping by type; the literal order of this list is the
    // order of the groups.
    for (const qint32 type : {LineItemEntity::Task, LineItemEntity::Project}) {
        const QString typeName = entities->entityNameFromId(type);
        for (const QString& guid : store.getLinks(document.guid(), LineItemLink::Related, {type}))
            entries.append(QJsonObject{{LineItemGuidKey, guid}, {QStringLiteral("entityType"), typeName}});
    }
    return entries;
}

bool writePropertyIncognitoLineItems(Session* session, qint32 entityId, const QVariant& value)
{
    const AppServer::EntityLinks document(session, entityId);
    QStringList guids;
    if (!document.isValid() || AppServer::lineItemParseIncognito(session, value, &guids) != DispatchResult::OK)
        return false;
    // Only links to tasks and projects change: the customer and business links stay.
    LineItemLinks store(session);
    // Tasks and projects are set in one call, while the reader groups them by type. An array
    // written as [project p, task t] therefore reads back as [t, p].
    return store.setLinks(LineItemLink::Related, document.guid(), {LineItemEntity::Task, LineItemEntity::Project},
                          guids);
}

QVariant readPropertySpawnAsType(Session* session, qint32 entityId)
{
    if (!session || !session->database())
        return QVariant();
    AppServer::OrvoSqlQuery query(session->database());
    // The table holds the database id of the type, and the join turns it into the name. A stored
    // NULL matches no type, so it reads as invalid just like a missing row.
    query.prepare(QStringLiteral("SELECT types_entity.entity_type  FROM field_spawn_as_type       JOIN       "
                                 "types_entity ON field_spawn_as_type.entity_type = types_entity.id WHERE "
                                 "field_spawn_as_type.entity_id = ?"));
    query.addBindValue(entityId);
    if (!query.exec() || !query.next())
        return QVariant();
    return query.value(0).toString();
}

bool writePropertySpawnAsType(Session* session, qint32 entityId, const QVariant& value)
{
    if (!session || !session->database() || entityId < 1)
        return false;
    // A name that belongs to no type gives no positive id, which becomes NULL below. The write
    // still succeeds and clears a type stored earlier.
    const qint32 type =
        AppServer::DbEntityCache::instance()->dbIdFromEntityTypeName(value.toString(), session->database());
    AppServer::OrvoSqlQuery query(session->database());
    // Replacing rests on the entity id being unique in this table; otherwise rows would pile up
    // and the reader would take whichever comes first.
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO field_spawn_as_type (  entity_id,  entity_type ) VALUES (  ?,  ? )"));
    query.addBindValue(entityId);
    // QVariant(QVariant::Int) is a null integer, which is bound as SQL NULL rather than as 0.
    query.addBindValue(type > 0 ? QVariant(type) : QVariant(QVariant::Int));
    return query.exec();
}
