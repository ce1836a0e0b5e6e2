/*
 * Computes properties of tasks, projects, mails, calendars and other entities, mostly from the
 * links between entities instead of a stored field. The functions have the shape that Property
 * expects: a read takes a session and an entity id and gives a QVariant, a write also takes the
 * value and gives success. Link reads go through EntityLinks, and link writes hand it the whole
 * new set for one link type. The read mark of a mail is different: it has its own table with a
 * value for each user. Where a function tells the two cases apart, an invalid QVariant means no
 * entity, and an empty text, list or object means nothing linked.
 */
#include "orvoproperties.h"

#include "applicationids.h"
#include "baseproperties.h"
#include "db/orvosqlquery.h"
#include "dbentitycache.h"
#include "entitylinks.h"
#include "links/linkserver.h"
#include "propertyaccess.h"
#include "property.h"
#include "propertyids.h"
#include "session/session.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QPair>
#include <QSet>
#include <QStringList>

// The invalid value makes PropertyAccess::readObject() leave the key out instead of sending a
// null.
QVariant readPropertyInviteLanguage(AppServer::Session* session, qint32 entityId)
{
    Q_UNUSED(session)
    Q_UNUSED(entityId)
    return QVariant();
}

// Answers true although nothing is kept: a false would make PropertyAccess::writeObject() report
// failure for an object that merely carries this property.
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

// The caller chooses what an empty list means: readPropertyAttachedCalendar() passes an empty
// text, readPropertyBoard() an invalid value.
QVariant firstOr(const QStringList& guids, const QVariant& none)
{
    return guids.isEmpty() ? none : QVariant(guids.first());
}

// Gives 0 without a session or without a user in it; the callers treat everything below 1 as "no
// user".
qint32 requestingUserId(Session* session)
{
    const QString user = session ? session->userGuid() : QString();
    return user.isEmpty() ? 0 : AppServer::DbEntityCache::instance()->entityIdFromGuid(user, session->database());
}

// The name of a branch tag, read through the tag bundle.
QString tagName(Session* session, const QString& tagGuid)
{
    AppServer::PropertyAccess access(session, AppServer::BundleIds::Tag, tagGuid, AppServer::PropertyAccess::Local);
    // An invalid value becomes an empty text through toString(). Both callers take an empty name
    // as a tag that is not to be shown.
    return access.isValid() ? access.readValue(AppServer::PropertyIds::Name).toString() : QString();
}

// The guid is that of the tag, not of the linked project or task.
QJsonObject branchObject(const QString& name, const QString& guid)
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("guid"), guid}};
}

// The first parent of the types that the link store lists for guid: its guid and type id.
QPair<QString, qint32> firstParent(Session* session, Links& store, const QString& guid)
{
    // The caller's store is passed in so that a walk over many parents works with one object
    // instead of making one for each step. ResolveEntityType is needed because the caller must
    // tell a task from a project.
    const QJsonObject listing = EntityLinks(session, guid, &store).listing(
        Link::Parent, {Entity::Project, Entity::Task}, Links::ResolveEntityType, Links::DefaultOffsetCount);
    // A failed listing gives the same empty pair as an entity without parents; only the log line
    // tells them apart.
    if (!listing.value(QStringLiteral("success")).toBool()) {
        qDebug() << Q_FUNC_INFO << "Link enumeration failed";
        return {};
    }
    const QJsonArray links = listing.value(QStringLiteral("links")).toArray();
    if (links.isEmpty())
        return {};
    const QJsonObject first = links.first().toObject();
    // The listing names the type as text; the id is what callers can compare with Entity::Task.
    return {first.value(QStringLiteral("linkedGuid")).toString(),
            AppServer::DbEntityCache::instance()->entityTypeIdFromName(first.value(QStringLiteral("linkedType")).toString())};
}

// The linked guids as a string list, in the store's or the manual order; invalid without an
// entity.
QVariant linkedList(Session* session, qint32 entityId, qint32 linkType, const QList<qint32>& types)
{
    // Validity is asked first because an empty list is a value that reaches the client, while an
    // invalid one is left out of the object.
    const EntityLinks own(session, entityId);
    return own.isValid() ? QVariant(own.fast(linkType, types)) : QVariant();
}

QVariant orderedList(Session* session, qint32 entityId, qint32 linkType, const QList<qint32>& types)
{
    const EntityLinks own(session, entityId);
    return own.isValid() ? QVariant(own.ordered(linkType, types)) : QVariant();
}

} // namespace

QVariant readPropertyActive(Session* session, qint32 entityId)
{
    // The answer depends on who asks: the same entity may be active for one user and not for
    // another.
    return EntityLinks(session, entityId).includesSessionUser(Link::FavoritedBy, {Entity::User});
}

// Participants, customers, work items and related calendars share the link type Related and differ
// only in the entity types they name. The read and the write function of a property must therefore
// name the same types.
QVariant readPropertyParticipants(Session* session, qint32 entityId)
{
    return orderedList(session, entityId, Link::Related, {Entity::User});
}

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

QVariant readPropertyWorkItems(Session* session, qint32 entityId)
{
    const EntityLinks own(session, entityId);
    if (!own.isValid())
        return QVariant();
    // Gives link objects instead of bare guids: tasks and projects are mixed here, and a guid
    // alone would not say which of them it belongs to.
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
    // One calendar is expected, so the first in the manual order counts. An entity without one
    // gives an empty text, a missing entity an invalid value.
    return own.isValid() ? firstOr(own.ordered(Link::Child, {Entity::Calendar}), QString()) : QVariant();
}

bool writePropertyAttachedCalendar(Session* session, qint32 entityId, const QVariant& value)
{
    // Null and text are accepted; a number or a list is refused before any link is touched. Null
    // and "" both lead to an empty list below, so either one detaches the calendar.
    if (!AppServer::isNullValue(value) && value.userType() != QMetaType::QString)
        return false;
    const QString calendar = value.toString();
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
    // Names no entity type, unlike the other properties over Related, and has the type resolved so
    // that the reader can tell what each guid stands for.
    return own.links(Link::Related, {}, Links::ResolveEntityType, Links::DefaultOffsetCount);
}

bool writePropertyPublishedEntities(Session* session, qint32 entityId, const QVariant& value)
{
    return EntityLinks(session, entityId).replace(Link::Related, {}, value);
}

QVariant readPropertyPublishedBy(Session* session, qint32 entityId)
{
    return linkedList(session, entityId, Link::RelatedBy, {Entity::Publish});
}

bool writePropertyPublishedBy(Session* session, qint32 entityId, const QVariant& value)
{
    return EntityLinks(session, entityId).replace(Link::RelatedBy, {Entity::Publish}, value);
}

QVariant readPropertyBoard(Session* session, qint32 entityId)
{
    // An entity without a board gives an invalid value, not the empty text that
    // readPropertyAttachedCalendar() gives.
    return firstOr(EntityLinks(session, entityId).fast(Link::Child, {Entity::Board}), QVariant());
}

QVariant readPropertyOnBoards(Session* session, qint32 entityId)
{
    return linkedList(session, entityId, Link::Parent, {Entity::Board});
}

// Climbs through parent tasks until a parent is not a task. For task C under task B under project
// P, the first step finds B and goes on, the second finds P and returns it. A project below
// another project gives that other project, never itself.
QVariant readPropertyParentProject(Session* session, qint32 entityId)
{
    const EntityLinks own(session, entityId);
    if (!own.isValid())
        return QVariant();
    // Stored links of older versions may hold cycles that the link store refuses today.
    QSet<QString> seen{own.guid()};
    QString current = own.guid();
    Links store(session);
    for (;;) {
        const QPair<QString, qint32> parent = firstParent(session, store, current);
        // Either the top is reached without a project or the walk has come round. With A under B
        // and B under A, the second step from A finds A again, which has been in the set from the
        // start, and the loop ends.
        if (parent.first.isEmpty() || seen.contains(parent.first))
            return QString();
        // Only projects and tasks were asked for, so a parent that is not a task is the project
        // sought.
        if (parent.second != Entity::Task)
            return parent.first;
        seen.insert(parent.first);
        current = parent.first;
    }
}

// Starts at the parent project and climbs on through projects alone. For a task in P, with P in Q
// and Q at the top, the result is Q. A project that has no parent project gives an empty text, not
// its own guid.
QVariant readPropertyRootProject(Session* session, qint32 entityId)
{
    const QString parentProject = readPropertyParentProject(session, entityId).toString();
    if (parentProject.isEmpty())
        return QString();
    QSet<QString> seen{parentProject};
    QString current = parentProject;
    Links store(session);
    for (;;) {
        const QStringList parents = EntityLinks(session, current, &store).fast(Link::Parent, {Entity::Project});
        // In a cycle the last project reached counts as the root: with P in Q and Q in P, starting
        // at P gives Q. Without this test the loop would not end.
        if (parents.isEmpty() || seen.contains(parents.first()))
            return current;
        current = parents.first();
        seen.insert(current);
    }
}

QVariant readPropertyRootProjectName(Session* session, qint32 entityId)
{
    const QString root = readPropertyRootProject(session, entityId).toString();
    if (root.isEmpty())
        return QString();
    // Reads the name straight from its field table; the join with entity_data turns the guid into
    // the entity id that the table is keyed by.
    AppServer::OrvoSqlQuery query(session->database());
    query.prepare(QStringLiteral("SELECT field_value  FROM field_name_data       JOIN       entity_data ON "
                                 "entity_data.guid = ? AND                       entity_data.entity_id = "
                                 "field_name_data.entity_id"));
    query.addBindValue(root);
    // A failed statement and a missing name row both give an empty text.
    if (!query.exec() || !query.next())
        return QString();
    return query.value(0).toString();
}

QVariant readPropertyBranches(Session* session, qint32 entityId)
{
    const EntityLinks own(session, entityId);
    if (!own.isValid())
        return QVariant();
    const QJsonObject listing =
        own.listing(Link::Branch, {}, Links::ResolveContextGuid, Links::DefaultOffsetCount);
    QJsonArray branches;
    // A failed listing gives an empty array, as if there were no branches; the invalid value is
    // kept for a missing entity.
    if (!listing.value(QStringLiteral("success")).toBool())
        return branches;
    QSet<QString> seen;
    for (const QJsonValue& link : listing.value(QStringLiteral("links")).toArray()) {
        const QString context = link.toObject().value(QStringLiteral("contextGuid")).toString();
        // Several links may carry the same tag. Contexts T1, T2, T1 give two branches, in the
        // order of first appearance. The tag is noted before its name is read, so a nameless one
        // is looked up once as well.
        if (seen.contains(context))
            continue;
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
    // An entity outside a project is in no branch, whatever links it has, so these are not even
    // asked for.
    if (readPropertyParentProject(session, entityId).toString().isEmpty())
        return QJsonObject();
    // The first link decides when there are several.
    const QJsonArray links = own.links(Link::RefByBranch, {Entity::Project}, Links::ResolveContextGuid,
                                       Links::DefaultOffsetCount);
    const QString context =
        links.isEmpty() ? QString() : links.first().toObject().value(QStringLiteral("contextGuid")).toString();
    const QString name = context.isEmpty() ? QString() : tagName(session, context);
    // Without a link, a context or a tag name the result is an empty object, so a client does not
    // receive a branch with half its fields.
    return name.isEmpty() ? QJsonObject() : branchObject(name, context);
}

QVariant readPropertyMailRead(Session* session, qint32 entityId)
{
    const qint32 user = requestingUserId(session);
    // This test also protects the line below: without a session the user id is 0, and session is
    // not dereferenced.
    if (user < 1 || entityId < 1)
        return false;
    AppServer::OrvoSqlQuery query(session->database());
    query.prepare(QStringLiteral("SELECT field_value  FROM field_mail_read WHERE mail_id = ? AND       user_id = ?"));
    query.addBindValue(entityId);
    query.addBindValue(user);
    // The order matters: a row can be fetched only after a successful exec, and read only after a
    // successful next. A mail without a row for this user counts as unread.
    return query.exec() && query.next() && query.value(0).toInt() == 1;
}

bool writePropertyMailRead(Session* session, qint32 entityId, const QVariant& value)
{
    const qint32 user = requestingUserId(session);
    // The value must be a real boolean; 1 or "true" is refused, not converted.
    if (value.userType() != QMetaType::Bool || user < 1 || entityId < 1)
        return false;
    AppServer::OrvoSqlQuery query(session->database());
    // One statement serves both the first mark and a later change. It replaces the old row instead
    // of adding another only as long as a unique key of the table covers mail and user.
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO field_mail_read (  mail_id,  user_id,  field_value ) "
                                 "VALUES (  ?,  ?,  ? )"));
    query.addBindValue(entityId);
    query.addBindValue(user);
    // The read function compares with exactly 1, so true has to be stored as that number.
    query.addBindValue(value.toBool() ? 1 : 0);
    return query.exec();
}

// The four mail relations differ only in the entity type they ask for, and have no write function
// beside them.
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
