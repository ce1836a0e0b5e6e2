/*
 * Finds the objects that carry a given external id and answers the requested properties of the
 * readable ones. Control runs from the SQL lookup through the access filter to a grouping by
 * property bundle, after which each group is read with one property accessor. All of this happens
 * inside one read-only transaction opened by onDoStuff(). The helpers report failure by throwing a
 * response code, so they must be called within its try block.
 */
#include "genericlistexternal.h"

#include "access/accessvalidator.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/readonlysqltransaction.h"
#include "generic/genericgetproperties.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/propertyaccess.h"
#include "schema/propertybundle.h"
#include "schema/propertydb.h"
#include "session/session.h"

#include <QJsonObject>
#include <QMap>
#include <QVariantList>

namespace AppServer {

namespace {

// USING joins the external id rows to their entities by entity_id. The id is bound to the
// placeholder and never becomes part of the SQL text.
const QString LookupSql = QStringLiteral(
    "SELECT entity_id  FROM entity_data       JOIN       field_external_id_data USING ( entity_id ) WHERE "
    "field_value = ?");

// The found entities of one property bundle, in lookup order.
struct BundleGroup
{
    // Points to a bundle obtained from PropertyDb; the group does not own it. The null default
    // lasts only until groupByBundle() fills the new entry.
    const PropertyBundle* bundle = nullptr;
    qint32 entityType = 0;
    QList<qint32> entityIds;
};

// The guids of the entities carrying externalId, in the order the database returns them.
QStringList lookUp(Database* db, const QString& externalId)
{
    OrvoSqlQuery query(db);
    query.prepare(LookupSql);
    query.addBindValue(externalId);
    // A failed query must not look like an empty result, which would be answered as OK with no
    // objects.
    if (!query.exec())
        throw DispatchResult::ExecError;
    DbEntityCache* entities = DbEntityCache::instance();
    QStringList guids;
    // Ids are turned into guids because the access filter works on guids; groupByBundle() turns
    // the remaining ones back into ids.
    while (query.next())
        guids.append(entities->guidFromEntityId(query.value(0).toInt(), db));
    return guids;
}

// The entities by bundle id, ascending; those of a type without a bundle are left out.
QMap<qint32, BundleGroup> groupByBundle(const QStringList& guids, Database* db)
{
    DbEntityCache* entities = DbEntityCache::instance();
    QMap<qint32, BundleGroup> groups;
    for (const QString& guid : guids) {
        const qint32 entityId = entities->entityIdFromGuid(guid, db);
        const qint32 type = entities->entityTypeIdFromEntityId(entityId, db);
        const PropertyBundle* bundle = PropertyDb::instance()->bundleFromEntityType(type);
        if (!bundle)
            continue;
        // Creates the group on the first entity of a bundle and returns the existing one
        // afterwards. It comes after the null check, so no group exists without a bundle.
        BundleGroup& group = groups[bundle->id()];
        group.bundle = bundle;
        group.entityType = type;
        group.entityIds.append(entityId);
    }
    return groups;
}

// Appends one object per entity of the group: the named properties it has (none when names is
// empty), "guid" and "entityType".
void readBundleGroup(Session* session, const BundleGroup& group, const QStringList& names, QVariantList& objects)
{
    DbEntityCache* entities = DbEntityCache::instance();
    const QString typeName = entities->entityNameFromId(group.entityType);
    // One accessor serves the whole group; setEntityId() moves it from entity to entity.
    PropertyAccess access(session, group.bundle->id(), PropertyAccess::Remote);
    access.setProperties(GenericGetProperties::namesHeldBy(*group.bundle, names));
    for (const qint32 entityId : group.entityIds) {
        QJsonObject object;
        // Without names nothing is read. In that case, or when the entity cannot be set, the
        // object still goes out with its guid and type, whereas GenericGetProperties leaves out
        // objects that read as empty.
        if (!names.isEmpty() && access.setEntityId(entityId))
            object = access.readObject();
        // Both entries must follow the read, because the assignment from readObject() replaces the
        // whole object.
        object.insert(QStringLiteral("guid"), entities->guidFromEntityId(entityId, session->database()));
        object.insert(QStringLiteral("entityType"), typeName);
        objects.append(object.toVariantMap());
    }
}

} // namespace

QString GenericListExternal::staticSignature()
{
    return QStringLiteral("GenericListExternal");
}

QString GenericListExternal::signature() const
{
    return staticSignature();
}

void GenericListExternal::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        const QString externalId = getStringParameter(QStringLiteral("externalId"), request, result);
        // An empty text is refused as well as a missing one, so the lookup always has a value to
        // search for.
        if (externalId.isEmpty())
            throw DispatchResult::ParameterError;
        const QStringList names = request->param(QStringLiteral("properties")).value.toStringList();
        Session* session = event->session();
        Database* db = databaseOf(session);
        if (!db)
            throw DispatchResult::ExecError;

        QVariantList objects;
        {
            ReadonlySqlTransaction transaction(db);
            if (!transaction.isActive())
                throw DispatchResult::ExecError;
            // The lookup's result goes straight into the filter, so matches the requester may not
            // read are gone before any grouping or property read. No match at all leads to an
            // empty list and OK.
            const QStringList readable = AccessValidator::instance()->contextAccessFilter(
                session, lookUp(db, externalId), AccessTypeIds::ReadContext);
            const QMap<qint32, BundleGroup> groups = groupByBundle(readable, db);
            // Iterates the map's values by ascending bundle id, so the answer is ordered by bundle
            // first and within each bundle by the order the filter returned.
            for (const BundleGroup& group : groups)
                readBundleGroup(session, group, names, objects);
        }
        result->createData(QStringLiteral("objects")).setValue(objects);
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    // Reached after success and after each thrown response code alike, so the requester gets an
    // answer in both cases.
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
