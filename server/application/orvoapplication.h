#pragma once

#include "barebonesapplication.h"

// The planning application: the base schema plus tasks, projects, time efforts, messages,
// actions, events, notes, customers, invoices and offers, businesses, calendars, published
// links and boards. Every operation first runs the base's and then appends its own objects,
// so the base's objects always lead each list. The one change to existing objects is in
// createStatusTypes, which adds invoice weights to the statuses 1 ("active") and 2
// ("inactive") already in the list.
//
// createServerModules appends the domain modules as they are built into the server, after the
// base's, in this order: "TaskServer", "ProjectServer", "MailServer", "TimeEffortServer",
// "ActionServer", "ControllingServer", "WbsServer", "NoteServer", "InvoiceServer",
// "BusinessServer", "CustomerServer", "CalendarServer", "PublishServer", "BoardServer".
// Built so far: "TaskServer", "ProjectServer", "MailServer", "TimeEffortServer", "ActionServer",
// "ControllingServer", "WbsServer", "NoteServer", "CalendarServer", "PublishServer" and
// "BoardServer".
class OrvoApplication : public AppServer::BarebonesApplication
{
    Q_OBJECT

public:
    OrvoApplication();
    ~OrvoApplication() override;

    void createServerModules(QList<AppServer::ServerModule*>& modules) override;
    // Base's 7, then 17 more (24 in all); list order is not id order.
    void createEntityTypes(QList<AppServer::EntityType*>& types) override;
    // Base's, then ids 9 to 11.
    void createAccessTypes(QList<AppServer::AccessType*>& types) override;
    // Base's, then ids 11 to 36 (37 in all).
    void createLinkTypes(QList<AppServer::LinkType*>& types) override;
    // Base's (with invoice weights added), then ids 3 to 15.
    void createStatusTypes(QList<AppServer::StatusType*>& types) override;
    // Ids 1 to 4, weights 1 to 4.
    void createPriorityTypes(QList<AppServer::PriorityType*>& types) override;
    // "display" (1) and "email" (2).
    void createActionTypes(QList<AppServer::ActionType*>& types) override;
    // Ids 1 to 5.
    void createClassTypes(QList<AppServer::ClassType*>& types) override;
    // Base's 44, then 88 more (132 in all, ids up to 133). createBundles appends four references
    // to the base's user bundle (id 1), then the bundles 5 to 21 (21 bundles, 341 references).
    void createProperties(QList<AppServer::Property*>& properties) override;
    void createBundles(QList<AppServer::PropertyBundle*>& bundles) override;
    // Installs the single-project rule: a "child" link from a project to a task is refused,
    // with the project as the conflicting guid, while any project already holds that task as
    // "child" (the same project included; deleted projects count too).
    void configureLinkRestrictions(AppServer::LinkRestrictions& restrictions) override;
    // Kept iCalendar texts follow every change of what they were made from (ICalCache).
    void configureRelationChanges(AppServer::RelationChanges& changes) override;
    // The base's factories, then one picture factory for customers (17) and businesses (18).
    void configureFileHandler(AppServer::FileHandler& handlers) override;
    // The account command channel's five commands (AccountCommands).
    void registerWebRequestCommands(AppServer::Server* server, WebRequestServer* requestServer) override;
};
