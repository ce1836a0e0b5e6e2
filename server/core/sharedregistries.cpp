/*
 * Counts the servers that use the process-wide registries and ties the registries' content to that
 * count: the step from 0 to 1 fills them from the application, the step back to 0 empties them.
 * Filling first lets the application create its type lists, then hands them to the registries, and
 * ends with properties, bundles and the configure calls, which build on what is registered by
 * then.
 */
#include "sharedregistries.h"

#include "access/accessvalidator.h"
#include "files/filehandler.h"
#include "relations/linkrestrictions.h"
#include "schema/accesstype.h"
#include "schema/actiontype.h"
#include "schema/actiontypedb.h"
#include "schema/application.h"
#include "schema/classtype.h"
#include "schema/classtypedb.h"
#include "schema/dbentitycache.h"
#include "schema/dbrelationcache.h"
#include "schema/entitytype.h"
#include "schema/linktype.h"
#include "schema/prioritydb.h"
#include "schema/prioritytype.h"
#include "schema/property.h"
#include "schema/propertybundle.h"
#include "schema/propertydb.h"
#include "schema/relationchanges.h"
#include "schema/statusdb.h"
#include "schema/statustype.h"

#include <QMutex>
#include <QMutexLocker>

namespace AppServer {

namespace {

QMutex g_holdersMutex;
// Guarded by g_holdersMutex.
int g_holders = 0;

} // namespace

// With two servers the count goes 0, 1, 2 and only the first call fills. The mutex stays locked
// during the filling, so a second server cannot return from here and read half-filled registries.
void SharedRegistries::hold(Application* application)
{
    QMutexLocker locker(&g_holdersMutex);
    if (g_holders++ == 0)
        fill(application);
}

void SharedRegistries::release()
{
    QMutexLocker locker(&g_holdersMutex);
    // A surplus release leaves the count at 0. Were it to drop to -1, the next hold() would find
    // -1 instead of 0 and skip the filling.
    if (g_holders > 0 && --g_holders == 0)
        clear();
}

void SharedRegistries::clear()
{
    // Runs in the reverse order of fill(): bundles go before the properties they were resolved
    // against, and access types before the entity types they were registered with.
    PropertyDb::instance()->setBundles({});
    PropertyDb::instance()->setProperties({});
    DbRelationCache::instance()->setLinkTypes({});
    AccessValidator::instance()->setAccessTypes({}, {});
    DbEntityCache::instance()->setEntityTypes({});
}

void SharedRegistries::fill(Application* application)
{
    QList<EntityType*> entityTypes;
    QList<AccessType*> accessTypes;
    QList<LinkType*> linkTypes;
    QList<StatusType*> statusTypes;
    QList<PriorityType*> priorityTypes;
    QList<ActionType*> actionTypes;
    QList<ClassType*> classTypes;
    application->createEntityTypes(entityTypes);
    application->createAccessTypes(accessTypes);
    application->createLinkTypes(linkTypes);
    application->createStatusTypes(statusTypes);
    application->createPriorityTypes(priorityTypes);
    application->createActionTypes(actionTypes);
    application->createClassTypes(classTypes);

    DbEntityCache::instance()->setEntityTypes(entityTypes);
    // Receives the same entity type objects as the entity cache, not a second set.
    AccessValidator::instance()->setAccessTypes(accessTypes, entityTypes);
    DbRelationCache::instance()->setLinkTypes(linkTypes);
    StatusDb::instance()->setStatusTypes(statusTypes);
    PriorityDb::instance()->setPriorityTypes(priorityTypes);
    ActionTypeDb::instance()->setActionTypes(actionTypes);
    ClassTypeDb::instance()->setClassTypes(classTypes);

    // Bundles resolve their property ids against the registered properties: only now.
    QList<Property*> properties;
    application->createProperties(properties);
    PropertyDb::instance()->setProperties(properties);
    QList<PropertyBundle*> bundles;
    application->createBundles(bundles);
    PropertyDb::instance()->setBundles(bundles);
    // The configure calls change the singletons in place and come last, when types, properties and
    // bundles can already be looked up.
    application->configureLinkRestrictions(*LinkRestrictions::instance());
    application->configureRelationChanges(*RelationChanges::instance());
    application->configureFileHandler(*FileHandler::instance());
}

} // namespace AppServer
