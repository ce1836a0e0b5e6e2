#pragma once

#include "schema/application.h"

namespace AppServer {

// The generic base schema every installation has: users, groups, access rights, tags,
// templates, files, snapshots, links and settings. Abstract: the operations it leaves open
// belong to the concrete application.
//
// createServerModules appends the base modules that have request functions so far, in the
// base's fixed order ("pushEvents" first, then "UserServer", "FileServer", "TagServer",
// "GenericServer", "SettingsServer", "GroupServer", "AccessRightsServer", "TemplatingServer",
// "LinkServer", "SnapshotServer"); the others join at their places once they have functions.
class BarebonesApplication : public Application
{
    Q_OBJECT

public:
    ~BarebonesApplication() override;

    void createServerModules(QList<ServerModule*>& modules) override;
    // 7 types: "any", "user", "tag", "group", "template", "file", "snapshot" (in that order).
    void createEntityTypes(QList<EntityType*>& types) override;
    // Ids 0 to 5, 7 and 8; there is no access type 6.
    void createAccessTypes(QList<AccessType*>& types) override;
    // Ids 0 ("no link type": empty name, null option) to 10.
    void createLinkTypes(QList<LinkType*>& types) override;
    // "active" (1) and "inactive" (2), weighted for users only.
    void createStatusTypes(QList<StatusType*>& types) override;
    // The base declares no priorities, action types or class types.
    void createPriorityTypes(QList<PriorityType*>& types) override;
    void createActionTypes(QList<ActionType*>& types) override;
    void createClassTypes(QList<ClassType*>& types) override;
    // The base catalogue: 44 properties (ids 1 to 45 without 35; ids in PropertyIds) and the
    // bundles 1 to 4 (user, file, tag, snapshot). Derived properties whose functions are not
    // built yet are UnboundProperty objects. createBundles needs the properties registered in
    // PropertyDb and the entity types in DbEntityCache.
    void createProperties(QList<Property*>& properties) override;
    void createBundles(QList<PropertyBundle*>& bundles) override;
    // Users (type 1) get the picture factory: their avatar handler for picture uploads and
    // removals, the default handler otherwise.
    void configureFileHandler(FileHandler& handlers) override;

protected:
    // Only a concrete application is ever instantiated.
    BarebonesApplication();

    // The template database, upgrade scripts and code steps of the product's schema (its
    // migration resources); the application adds nothing of its own.
    QByteArray barebonesDb() const override;
    QString getDbUpdateSqlScript(int version) const override;
    bool runDbUpdateCode(Database* db, int version) override;
};

} // namespace AppServer
