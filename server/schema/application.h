#pragma once

#include <QByteArray>
#include <QString>

#include <QList>
#include <QObject>

class WebRequestServer;

namespace AppServer {

class Database;

class AccessType;
class LinkRestrictions;
class ActionType;
class ClassType;
class EntityType;
class FileHandler;
class LinkType;
class PriorityType;
class Property;
class PropertyBundle;
class RelationChanges;
class Server;
class ServerModule;
class StatusType;

// The application definition: which server modules answer requests and which entity, access,
// link, status, priority, action and class types exist. The server itself is generic; it fills
// its registries from one Application at start-up and asks it for a fresh set of modules on
// every connection.
//
// Contract of every create* operation: it only appends newly allocated objects to the list it
// is given (never removes or reorders what the list holds) and ownership passes with the list
// to its receiver. Each call builds new objects from constants, so two calls give two equal,
// independent sets. Ids are the application's own constants; the database numbers the same
// names differently, so never treat one as the other.
//
// createProperties runs before createBundles, and the server registers its result in PropertyDb
// first: bundles resolve their property ids against the registered properties when they are
// made (and their entity types against DbEntityCache, which must be filled before).
//
// Further operations join after createBundles, in this order: configureLinkRestrictions,
// configureRelationChanges, configureFileHandler, registerWebRequestCommands, barebonesDb,
// getDbUpdateSqlScript, runDbUpdateCode.
class Application : public QObject
{
    Q_OBJECT

public:
    // Without a parent; the server becomes the parent when the definition is handed to it.
    Application();
    ~Application() override;

    virtual void createServerModules(QList<ServerModule*>& modules) = 0;
    virtual void createEntityTypes(QList<EntityType*>& types) = 0;
    virtual void createAccessTypes(QList<AccessType*>& types) = 0;
    virtual void createLinkTypes(QList<LinkType*>& types) = 0;
    virtual void createStatusTypes(QList<StatusType*>& types) = 0;
    virtual void createPriorityTypes(QList<PriorityType*>& types) = 0;
    virtual void createActionTypes(QList<ActionType*>& types) = 0;
    virtual void createClassTypes(QList<ClassType*>& types) = 0;
    virtual void createProperties(QList<Property*>& properties) = 0;
    virtual void createBundles(QList<PropertyBundle*>& bundles) = 0;
    // Installs the application's link rules into restrictions (replacing its factory). The
    // generic definition has none and leaves restrictions as they are.
    virtual void configureLinkRestrictions(LinkRestrictions& restrictions);
    // Installs the listeners of the application's derived data into changes (replacing the
    // installed ones). The generic definition has none and leaves changes as they are.
    virtual void configureRelationChanges(RelationChanges& changes);
    // Installs the application's file handler factories per entity type into handlers (each
    // replacing an earlier one of its type). The generic definition installs none.
    virtual void configureFileHandler(FileHandler& handlers);
    // Registers the application's account commands on a command connection's requestServer,
    // bound to server (both outlive the registration's use). The generic definition has none.
    virtual void registerWebRequestCommands(Server* server, WebRequestServer* requestServer);
    // The template database of the current schema (copied on a first start); the upgrade script
    // from version - 1 to version (empty when there is none); the code step of version (true
    // for a version without one, false when it failed). The migration runner applies them.
    virtual QByteArray barebonesDb() const = 0;
    virtual QString getDbUpdateSqlScript(int version) const = 0;
    virtual bool runDbUpdateCode(Database* db, int version) = 0;

private:
    Q_DISABLE_COPY(Application)
};

} // namespace AppServer
