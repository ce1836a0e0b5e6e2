/*
 * Reads named properties for a mixed list of objects and answers them as one flat list. The guids
 * pass the access filter first, are then grouped by entity type, and each group is read in bulk
 * through its type's property bundle. Publish records take an extra step that narrows them by
 * creator and removes one property. Failures are thrown as response codes and caught in
 * onDoStuff(), which sends one answer per request.
 */
#include "genericgetproperties.h"

#include "access/accessvalidator.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/readonlysqltransaction.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/property.h"
#include "schema/propertyaccess.h"
#include "schema/propertybundle.h"
#include "schema/propertydb.h"
#include "session/session.h"

#include <QJsonObject>
#include <QMap>
#include <QVariantList>
#include <QVector>

namespace AppServer {

namespace {

// The guids by application entity type, ascending, each list in the given order.
QMap<qint32, QStringList> groupByType(const QStringList& guids, Database* db)
{
    DbEntityCache* entities = DbEntityCache::instance();
    // The QMap sorts by type id, and this gives the answer its group order. Guids [a, b, c] of
    // types 5, 2, 5 become 2: [b] and 5: [a, c].
    QMap<qint32, QStringList> groups;
    for (const QString& guid : guids)
        groups[entities->entityTypeIdFromGuid(guid, db)].append(guid);
    return groups;
}

// Appends the objects of one type's guids that read as not empty, each with its "guid".
void readTypeGroup(Session* session, const PropertyBundle& bundle, const QStringList& names, const QStringList& guids,
               QVariantList& objects)
{
    PropertyAccess access(session, bundle.id(), PropertyAccess::Remote);
    access.setProperties(GenericGetProperties::namesHeldBy(bundle, names));
    // All objects of the type at once; a guid asked twice answers twice, as it always has.
    const QVector<qint32> entityIds = access.entityIdsFromGuids(guids);
    // Holds only the valid ids, so it can be shorter than guids and entityIds, which run in
    // parallel.
    QVector<qint32> found;
    for (qint32 entityId : entityIds) {
        if (entityId > 0)
            found.append(entityId);
    }
    const QVector<QJsonObject> read = access.readObjects(found);
    // Index into read, which has entries for valid ids only. With entityIds [7, 0, 9], found is
    // [7, 9]: the first guid takes read[0], the second is skipped and the third takes read[1].
    // This relies on readObjects() returning one object per id, in order.
    int next = 0;
    for (int i = 0; i < guids.size(); ++i) {
        if (entityIds.at(i) < 1)
            continue;
        // The index must advance before the empty check. Otherwise an empty object would shift all
        // later ones to the wrong guid.
        QJsonObject object = read.at(next++);
        if (object.isEmpty())
            continue;
        // Added only after the empty check, since an object with a guid would no longer count as
        // empty.
        object.insert(QStringLiteral("guid"), guids.at(i));
        objects.append(object.toVariantMap());
    }
}

// Publish records belong to their creator: of guids (publish entities), those the session's user
// created, all of them for the administrator. Others get no object, so no token reaches them.
QStringList ownPublishRecords(Session* session, const QStringList& guids)
{
    Database* db = session->database();
    const QString user = session->userGuid();
    // A session without a user owns nothing. Without this return, an empty creator text would
    // compare equal to the empty user guid.
    if (user.isEmpty())
        return {};
    // The administrator skips the query per guid that everyone else needs.
    if (user == AccessValidator::instance()->adminGuid(db))
        return guids;
    QStringList own;
    for (const QString& guid : guids) {
        OrvoSqlQuery query(db);
        // The creator column holds an entity id, so the table is joined to itself to get the
        // creator's guid, which is what the session knows. The inner join yields no row when the
        // creator has no entity row.
        query.prepare(QStringLiteral("SELECT creator.guid FROM entity_data"
                                     " JOIN entity_data creator ON creator.entity_id = entity_data.creator"
                                     " WHERE entity_data.guid = ?"));
        query.addBindValue(guid);
        if (db->stringQuery(query) == user)
            own.append(guid);
    }
    return own;
}

} // namespace

QString GenericGetProperties::staticSignature()
{
    return QStringLiteral("GenericGetProperties");
}

QString GenericGetProperties::signature() const
{
    return staticSignature();
}

QStringList GenericGetProperties::namesHeldBy(const PropertyBundle& bundle, const QStringList& names)
{
    QStringList held;
    for (const QString& name : names) {
        // An unknown name gives null and is dropped, just like a known property that the bundle
        // lacks.
        const Property* property = PropertyDb::instance()->propertyFromName(name);
        if (property && bundle.propertyRefById(property->id()))
            held.append(name);
    }
    return held;
}

void GenericGetProperties::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        const QStringList asked = request->param(QStringLiteral("guids")).value.toStringList();
        // Nothing asked, nothing to read: answered without "objects".
        if (asked.isEmpty())
            throw DispatchResult::OK;
        Session* session = event->session();
        Database* db = databaseOf(session);
        if (!db)
            throw DispatchResult::ExecError;

        // Filtering comes before grouping, so types are looked up and properties read only for
        // guids the requester may read.
        const QStringList readable =
            AccessValidator::instance()->contextAccessFilter(session, asked, AccessTypeIds::ReadContext);
        const QStringList names = request->param(QStringLiteral("properties")).value.toStringList();
        QVariantList objects;
        {
            // All groups are read inside this one transaction. The block ends it before the answer
            // is sent, also when a throw leaves the block early.
            ReadonlySqlTransaction transaction(db);
            if (!transaction.isActive())
                throw DispatchResult::ExecError;
            const QMap<qint32, QStringList> groups = groupByType(readable, db);
            for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
                const PropertyBundle* bundle = PropertyDb::instance()->bundleFromEntityType(group.key());
                if (!bundle)
                    continue;
                if (group.key() == EntityTypeIds::Publish) {
                    // The calendar text of a record travels only through its published link.
                    QStringList held = names;
                    // Works on a copy, because names is still needed in full for the groups that
                    // follow.
                    held.removeAll(QStringLiteral("publishedContent"));
                    readTypeGroup(session, *bundle, held, ownPublishRecords(session, group.value()), objects);
                } else {
                    readTypeGroup(session, *bundle, names, group.value(), objects);
                }
            }
        }
        // Set even when the list is empty, so a request whose guids were all filtered out still
        // gets "objects", unlike one that named no guids.
        result->createData(QStringLiteral("objects")).setValue(objects);
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        // Not only errors arrive here: the early exit for an empty guid list throws OK.
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
