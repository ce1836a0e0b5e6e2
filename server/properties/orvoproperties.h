#pragma once

#include <QHash>
#include <QVariant>
#include <QtGlobal>

namespace AppServer {
class EntityBatch;
class Session;
}

// Read and write functions of the planning application's derived properties, at global scope
// (the base application's are in baseproperties.h).

// An invitation's language and message travel with a client's user object to the account web
// service but are never stored: reads give an invalid value, writes accept any value.
QVariant readPropertyInviteLanguage(AppServer::Session* session, qint32 entityId);
bool writePropertyInviteLanguage(AppServer::Session* session, qint32 entityId, const QVariant& value);
QVariant readPropertyInviteMessage(AppServer::Session* session, qint32 entityId);
bool writePropertyInviteMessage(AppServer::Session* session, qint32 entityId, const QVariant& value);

// Link-based facts of the planning objects (see AppServer::EntityLinks). List writers take a
// list of guid texts of the accepted entity types (an empty list or text: none) and refuse
// anything else, a guid of another type or of no entity, and a failing link store.

// Whether the requesting user chose the task as active (a favourite link from a user).
QVariant readPropertyActive(AppServer::Session* session, qint32 entityId);
QHash<qint32, QVariant> readPropertiesActive(const AppServer::EntityBatch& batch);
// Users taking part in an event or alarm (related links), in their manual order.
QVariant readPropertyParticipants(AppServer::Session* session, qint32 entityId);
bool writePropertyParticipants(AppServer::Session* session, qint32 entityId, const QVariant& value);
// Customers related to the entity, in their manual order.
QVariant readPropertyCustomers(AppServer::Session* session, qint32 entityId);
bool writePropertyCustomers(AppServer::Session* session, qint32 entityId, const QVariant& value);
// Tasks and projects related to an event, as {"linkedGuid", "linkedType"} objects; written as
// a guid list.
QVariant readPropertyWorkItems(AppServer::Session* session, qint32 entityId);
bool writePropertyWorkItems(AppServer::Session* session, qint32 entityId, const QVariant& value);
// The first calendar child of the entity, the empty text without one; written as one guid (the
// empty text removes it).
QVariant readPropertyAttachedCalendar(AppServer::Session* session, qint32 entityId);
bool writePropertyAttachedCalendar(AppServer::Session* session, qint32 entityId, const QVariant& value);
// Calendars the user subscribed to, and calendars related to a calendar or event.
QVariant readPropertySubscribedCalendars(AppServer::Session* session, qint32 entityId);
bool writePropertySubscribedCalendars(AppServer::Session* session, qint32 entityId, const QVariant& value);
QVariant readPropertyRelatedCalendars(AppServer::Session* session, qint32 entityId);
bool writePropertyRelatedCalendars(AppServer::Session* session, qint32 entityId, const QVariant& value);
// What a publish entity publishes ({"linkedGuid", "linkedType"} objects; written as a guid list
// of any types), and the publish entities of a calendar.
QVariant readPropertyPublishedEntities(AppServer::Session* session, qint32 entityId);
bool writePropertyPublishedEntities(AppServer::Session* session, qint32 entityId, const QVariant& value);
QVariant readPropertyPublishedBy(AppServer::Session* session, qint32 entityId);
bool writePropertyPublishedBy(AppServer::Session* session, qint32 entityId, const QVariant& value);
// The first board child (invalid without one), and the boards a task lies on.
QVariant readPropertyBoard(AppServer::Session* session, qint32 entityId);
QVariant readPropertyOnBoards(AppServer::Session* session, qint32 entityId);
QHash<qint32, QVariant> readPropertiesOnBoards(const AppServer::EntityBatch& batch);
// A board's columns in their order, each as the column's client-writable properties by name
// plus "guid" and "boardColumnItems": the column's tasks and projects in their order that the
// requester may read, each {"guid", "entityType", "properties"} ("properties": a task's
// responsibleUser, tags, name and rootProject; empty for a project).
QVariant readPropertyBoardColumns(AppServer::Session* session, qint32 entityId);
// Makes the board's columns the written list of column maps, in its order: a map without "guid"
// becomes a new column, a map with "guid" must name a current column of this board (each
// once), and current columns left out are unlinked and soft-deleted. Each map's values of
// client-writable column properties are written (a refused value is skipped), and its
// "boardColumnItems", when present, become the column's tasks and projects by their "guid".
// All in one savepoint: false, with the board as it was, for anything but a list of maps, a
// foreign or repeated column guid, or a failing store.
bool writePropertyBoardColumns(AppServer::Session* session, qint32 entityId, const QVariant& value);
// The board's revision (BoardRevision): what a save names to be refused when the board changed.
QVariant readPropertyBoardRevision(AppServer::Session* session, qint32 entityId);

// Planning dates. For a task or project, the date of the date event it links to (the due date's
// "end" link, the estimated start's "begin" link; see ControllingServer), as a UTC date-time,
// invalid without one; writing them is refused (false), as they change only through the
// module "ControllingServer". Any other entity (an invoice's due date) keeps them in its own
// date field (field_duedate_data, field_startdateestimated_data), read and written as a
// date-time field. The batch reads give the same for a whole list, with three statements for
// all of it.
QVariant readPropertyDueDate(AppServer::Session* session, qint32 entityId);
QHash<qint32, QVariant> readPropertiesDueDate(const AppServer::EntityBatch& batch);
bool writePropertyDueDate(AppServer::Session* session, qint32 entityId, const QVariant& value);
QVariant readPropertyStartDateEstimated(AppServer::Session* session, qint32 entityId);
QHash<qint32, QVariant> readPropertiesStartDateEstimated(const AppServer::EntityBatch& batch);
bool writePropertyStartDateEstimated(AppServer::Session* session, qint32 entityId, const QVariant& value);

// The project hierarchy. parentProject: the project a task belongs to, through its parent
// tasks (for a project, the project it lies in); rootProject: the topmost project above that;
// rootProjectName: its name. The empty text where there is none. Walks that meet an entity
// twice (cycles in old data) end there.
QVariant readPropertyParentProject(AppServer::Session* session, qint32 entityId);
QHash<qint32, QVariant> readPropertiesParentProject(const AppServer::EntityBatch& batch);
QVariant readPropertyRootProject(AppServer::Session* session, qint32 entityId);
QHash<qint32, QVariant> readPropertiesRootProject(const AppServer::EntityBatch& batch);
QVariant readPropertyRootProjectName(AppServer::Session* session, qint32 entityId);
QHash<qint32, QVariant> readPropertiesRootProjectName(const AppServer::EntityBatch& batch);
// A project's branches: its branch links' context tags, each once, as {"name", "guid"} in the
// order of their first link; nameless tags left out.
QVariant readPropertyBranches(AppServer::Session* session, qint32 entityId);
// The branch of the project a task or project belongs to, {"name", "guid"}, or {}.
QVariant readPropertyInBranch(AppServer::Session* session, qint32 entityId);
QHash<qint32, QVariant> readPropertiesInBranch(const AppServer::EntityBatch& batch);

// Mails: the requesting user's read flag (written as a boolean only), and the tasks, projects,
// invoices and offers related to the mail.
QVariant readPropertyMailRead(AppServer::Session* session, qint32 entityId);
bool writePropertyMailRead(AppServer::Session* session, qint32 entityId, const QVariant& value);
QVariant readPropertyMailRelatedTasks(AppServer::Session* session, qint32 entityId);
QVariant readPropertyMailRelatedProjects(AppServer::Session* session, qint32 entityId);
QVariant readPropertyMailRelatedInvoices(AppServer::Session* session, qint32 entityId);
QVariant readPropertyMailRelatedOffers(AppServer::Session* session, qint32 entityId);

// A calendar's iCalendar text (CalendarServer::SharedFunctionality::exportIcal), kept in
// cache_ical_data and exported anew when the kept text may lack a change (ICalCache). Invalid
// (left out) unless the requester may read the calendar and the own calendar of every event
// the text holds.
QVariant readPropertyIcal(AppServer::Session* session, qint32 entityId);
// The iCalendar text of the calendar a publish entity publishes (its last related calendar),
// whoever asks: publishing hands the whole calendar out. Invalid when it publishes none.
QVariant readPropertyPublishedContent(AppServer::Session* session, qint32 entityId);
