#pragma once

#include "access/accessvalidator.h"
#include "application/orvoapplication.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "relations/linkrestrictions.h"
#include "schema/accesstype.h"
#include "schema/actiontype.h"
#include "schema/actiontypedb.h"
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
#include "users/groupserver.h"

#include <QFile>
#include <QTemporaryDir>

// Test fixtures for server code that needs the application's vocabulary or a real account.
namespace OrvoAccount {

// Fills the process-wide registries from OrvoApplication the way the server does at start:
// entity, access and link types, statuses, priorities, action and class types, properties,
// bundles and the link restrictions.
inline void installApplication()
{
    OrvoApplication app;
    QList<AppServer::EntityType*> entityTypes;
    app.createEntityTypes(entityTypes);
    AppServer::DbEntityCache::instance()->setEntityTypes(entityTypes);
    QList<AppServer::AccessType*> accessTypes;
    app.createAccessTypes(accessTypes);
    AppServer::AccessValidator::instance()->setAccessTypes(accessTypes,
                                                           AppServer::DbEntityCache::instance()->entityTypes());
    QList<AppServer::LinkType*> linkTypes;
    app.createLinkTypes(linkTypes);
    AppServer::DbRelationCache::instance()->setLinkTypes(linkTypes);
    QList<AppServer::StatusType*> statuses;
    app.createStatusTypes(statuses);
    AppServer::StatusDb::instance()->setStatusTypes(statuses);
    QList<AppServer::PriorityType*> priorities;
    app.createPriorityTypes(priorities);
    AppServer::PriorityDb::instance()->setPriorityTypes(priorities);
    QList<AppServer::ActionType*> actions;
    app.createActionTypes(actions);
    AppServer::ActionTypeDb::instance()->setActionTypes(actions);
    QList<AppServer::ClassType*> classes;
    app.createClassTypes(classes);
    AppServer::ClassTypeDb::instance()->setClassTypes(classes);

    // Bundles refer to properties: drop them before their properties go.
    AppServer::PropertyDb* registry = AppServer::PropertyDb::instance();
    registry->setBundles({});
    QList<AppServer::Property*> properties;
    app.createProperties(properties);
    registry->setProperties(properties);
    QList<AppServer::PropertyBundle*> bundles;
    app.createBundles(bundles);
    registry->setBundles(bundles);
    app.configureLinkRestrictions(*AppServer::LinkRestrictions::instance());
    app.configureRelationChanges(*AppServer::RelationChanges::instance());
}

// A writable copy of the template account database named name in dir, opened on db.
inline bool openTemplateCopy(const QTemporaryDir& dir, const QString& name, AppServer::Database* db)
{
    const QString path = dir.filePath(name);
    if (!QFile::copy(QStringLiteral(":/cfg/res/orvo.db3"), path))
        return false;
    // Files copied out of the resources are read-only.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    db->init(path);
    return db->isOpen();
}

// openTemplateCopy, then forgets what the process-wide caches read from earlier files and gives
// the administrator (entity 1) adminGuid, which the template leaves to the server.
inline bool openAccount(const QTemporaryDir& dir, const QString& name, AppServer::Database* db,
                        const QString& adminGuid)
{
    if (!openTemplateCopy(dir, name, db))
        return false;
    AppServer::DbEntityCache::instance()->clearDatabaseState();
    AppServer::AccessValidator::instance()->clearDatabaseState();
    AppServer::GroupServer::GroupSemantics::instance()->clearDatabaseState();
    AppServer::OrvoSqlQuery admin(db);
    admin.prepare(QStringLiteral("UPDATE entity_data SET guid = ?, creationdate = '2020-01-01 00:00:00'"
                                 " WHERE entity_id = 1"));
    admin.addBindValue(adminGuid);
    return admin.exec();
}

} // namespace OrvoAccount
