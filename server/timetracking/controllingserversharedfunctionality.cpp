/*
 * Stores and finds the planning dates of tasks and projects as separate event entities that the
 * objects link to. Reads fill SQL templates with table names and placeholder lists and return JSON
 * objects of one common shape; the listing also filters by read access. Writes go through
 * setDateEvent, a small state machine that decides whether to change the linked event, create one,
 * switch to another or unlink, and who owns it afterwards. Links are read and changed through the
 * link store, while dates, names and ownership are written directly with SQL. The methods share
 * the session, its database and a query cache.
 */
#include "controllingserversharedfunctionality.h"

#include "access/accessvalidator.h"
#include "db/database.h"
#include "db/preparedquery.h"
#include "db/sqlqueryfilter.h"
#include "functions/serverclock.h"
#include "links/linkserver.h"
#include "protocol/dispatchresult.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/dbrelationcache.h"
#include "schema/sqlutil.h"
#include "session/session.h"

#include <QDebug>
#include <QHash>
#include <QSet>
#include <QSqlError>

#include "foundation/datetimeutils.h"

namespace AppServer {

namespace {

// The types form two pairs: 31 leads from an object to its begin event and 32 back from the event,
// 33 and 34 do the same for the end event. Both numbers of a pair must stay in step, or lookups
// from the two sides would disagree.
constexpr qint32 DateEventBeginLink = 31;
constexpr qint32 DateEventRefByBeginLink = 32;
constexpr qint32 DateEventEndLink = 33;
constexpr qint32 DateEventRefByEndLink = 34;
// Stands in for the type of a linking object that does not exist. The queries turn a NULL type
// into -1 and test it against the type list, so an event nobody links to passes only because this
// value is in that list.
constexpr int DateEventNoReferencingType = -1;

// The event's name (n), the object that links to it as a date of $optionList (r, ref, with its
// type) and its owner, for queries over the events "ev".
const QString DateEventReferenceJoins = QStringLiteral(
    " LEFT JOIN field_name_data n ON n.entity_id = ev.entity_id"
    " LEFT JOIN field_relative_data r ON r.field_value_id = ev.entity_id AND r.field_context_id = 0"
    "  AND r.field_option_id IN (SELECT id FROM field_relative_options WHERE field_value IN ($optionList))"
    " LEFT JOIN entity_data ref ON ref.entity_id = r.entity_id"
    " LEFT JOIN types_entity ON types_entity.id = ref.entity_type"
    " LEFT JOIN entity_data owner ON owner.entity_id = ev.creator");

// One row per event and linking object (or one row without a linking object). $dateJoin,
// $filter and the placeholder sequences are chosen by code.
const QString DateEventRowsSql = QStringLiteral(
    "SELECT ev.entity_id, ev.guid, s.field_value, d.field_value, n.field_value, ref.guid, ref.deleted,"
    " types_entity.entity_type, CASE WHEN r.entity_id IS NULL THEN NULL ELSE owner.guid END"
    " FROM entity_data ev"
    " $dateJoin")
    + DateEventReferenceJoins + QStringLiteral(
    " WHERE ev.entity_type = :eventEntityType AND ev.deleted = 0"
    "  AND (s.field_value IS NOT NULL OR d.field_value IS NOT NULL)"
    "  AND IFNULL(ref.entity_type, -1) IN ($entityTypeList)"
    "  $filter"
    " ORDER BY ev.entity_id DESC, r.rowid");

// Dates inside the window [low, high), compared as texts; the subselect lets the date indexes
// find the events.
const QString DateEventWindowJoin = QStringLiteral(
    "LEFT JOIN field_startdateestimated_data s ON s.entity_id = ev.entity_id"
    " AND s.field_value >= :beginLowLimit AND s.field_value < :beginHighLimit"
    " LEFT JOIN field_duedate_data d ON d.entity_id = ev.entity_id"
    " AND d.field_value >= :endLowLimit AND d.field_value < :endHighLimit");
// The window is tested here and again in the join, once per date table, hence four names for each
// bound. All four low names need the same value, and so do the four high ones, or join and filter
// would select different events.
const QString DateEventWindowFilter = QStringLiteral(
    "AND ev.entity_id IN (SELECT entity_id FROM field_startdateestimated_data"
    " WHERE field_value >= :startsFrom AND field_value < :startsBefore"
    " UNION SELECT entity_id FROM field_duedate_data"
    " WHERE field_value >= :dueFrom AND field_value < :dueBefore)");

// Both dates are joined without a limit for the name search; an event that has neither is still
// dropped by the WHERE clause of the row query.
const QString DateEventAnyDateJoin = QStringLiteral(
    "LEFT JOIN field_startdateestimated_data s ON s.entity_id = ev.entity_id"
    " LEFT JOIN field_duedate_data d ON d.entity_id = ev.entity_id");
// The event's own name or the name of the object on this row matches.
const QString DateEventNameFilter = QStringLiteral(
    "AND (ev.entity_id IN (SELECT entity_id FROM field_name_fts WHERE field_value MATCH :eventNameMatch)"
    " OR ref.entity_id IN (SELECT entity_id FROM field_name_fts WHERE field_value MATCH :objectNameMatch))");

// The date table is joined strictly: an event without a date of the requested type gives no row,
// even if it has the other date. Name, owner and type are optional and come back as NULL.
const QString DateEventPropertiesSql = QStringLiteral(
    "SELECT date.field_value, n.field_value,"
    " CASE WHEN r.entity_id IS NULL THEN NULL ELSE owner.guid END, types_entity.entity_type"
    " FROM entity_data ev"
    " JOIN $dateTable date ON date.entity_id = ev.entity_id")
    + DateEventReferenceJoins + QStringLiteral(
    " WHERE ev.guid = :eventGuid AND IFNULL(ref.entity_type, -1) IN ($entityTypeList)"
    // A live referencing object speaks for the event before a deleted one.
    " ORDER BY IFNULL(ref.deleted, 0), r.rowid");

// The creator column holds an entity id, so the outer select turns it into a guid that can be
// compared with an object's guid.
const QString DateEventOwnerSql = QStringLiteral(
    "SELECT guid FROM entity_data WHERE entity_id = (SELECT creator FROM entity_data WHERE guid = :eventGuid)");
const QString DateEventOwnSql = QStringLiteral(
    "UPDATE entity_data SET creator = (SELECT entity_id FROM entity_data WHERE guid = :newOwnerGuid)"
    " WHERE guid = :eventGuid");
// Replacing relies on entity_id being unique in the table; without that constraint each write
// would add a second value instead of changing the first.
const QString DateEventNameWriteSql =
    QStringLiteral("INSERT OR REPLACE INTO field_name_data (entity_id, field_value) VALUES (:id, :name)");
// The table is a token because SQL cannot bind a table name; the values stay bound.
const QString DateEventDateWriteSql =
    QStringLiteral("INSERT OR REPLACE INTO $insertTable (entity_id, field_value) VALUES (:id, :dateTime)");

// Turns a database NULL into an empty text, so the JSON objects hold a string under each key, not
// null.
QString dateEventText(const QVariant& value)
{
    return value.isNull() ? QString(QLatin1String("")) : value.toString();
}

// getEventProperties and enumerateDateEvents both build their results here, which keeps the keys
// of a single event and a listed one alike.
QJsonObject dateEventObject(const QString& guid, const QString& dateTime, const QVariant& name, const QVariant& owner,
                        const QVariant& ownerType)
{
    return QJsonObject{{QStringLiteral("eventGuid"), guid},
                       {QStringLiteral("dateTime"), dateTime},
                       {QStringLiteral("name"), dateEventText(name)},
                       {QStringLiteral("ownerGuid"), dateEventText(owner)},
                       {QStringLiteral("ownerType"), dateEventText(ownerType)}};
}

// Both link kinds are returned whichever date is being read. An event that serves one object as a
// start and another as a due date is thus seen with both of them.
QStringList dateEventOptionNames()
{
    DbRelationCache* relations = DbRelationCache::instance();
    return {relations->dbOptionFromType(DateEventBeginLink), relations->dbOptionFromType(DateEventEndLink)};
}

} // namespace

// The database may be null. The public lookups and setDateEvent test for that first; the helpers
// that write values or read and change the owner do not, and count on setDateEvent having done so.
ControllingServer::SharedFunctionality::SharedFunctionality(Session* session)
    : m_session(session)
    , m_database(databaseOf(session))
{
}

ControllingServer::SharedFunctionality::~SharedFunctionality() = default;

// A value other than DueDate counts as a start. The two mappings below fall back the same way, so
// link, back link and table belong to the same date for one type.
qint32 ControllingServer::SharedFunctionality::linkTypeFromEventType(int type)
{
    return type == DueDate ? DateEventEndLink : DateEventBeginLink;
}

// The opposite direction of linkTypeFromEventType, for asking from the event's side which objects
// use it.
qint32 ControllingServer::SharedFunctionality::refLinkTypeFromEventType(int type)
{
    return type == DueDate ? DateEventRefByEndLink : DateEventRefByBeginLink;
}

// The result is put into SQL text as a table name, so it must come from fixed literals such as
// these and not from input.
QString ControllingServer::SharedFunctionality::dateTableFromEventType(int type)
{
    return type == DueDate ? QStringLiteral("field_duedate_data") : QStringLiteral("field_startdateestimated_data");
}

// Asks the link store for at most one linked event of the type. An empty result covers no
// database, an empty guid and no link alike, so callers cannot tell these apart.
QString ControllingServer::SharedFunctionality::getDateEvent(int type, const QString& objectGuid)
{
    if (!m_database || objectGuid.isEmpty())
        return QString();
    LinkServer::SharedFunctionality::EnumerateLinksParameters parameters;
    parameters.linkType = linkTypeFromEventType(type);
    parameters.srcGuid = objectGuid;
    parameters.filterEntityType = EntityTypeIds::Event;
    // One event is enough, since an object links to one event per type.
    parameters.offsetCount = 1;
    LinkServer::SharedFunctionality store(m_database);
    const QStringList events =
        LinkServer::SharedFunctionality::linkedGuidsFromEnumerateResult(store.enumerateLinks(parameters));
    return events.isEmpty() ? QString() : events.first();
}

// Looks along the back link, with the event as the source, and returns the guids of the objects
// that use it for this type of date only; a caller interested in both dates has to ask twice.
QStringList ControllingServer::SharedFunctionality::eventReferencingObjects(int type, const QString& eventGuid)
{
    if (!m_database || eventGuid.isEmpty())
        return {};
    LinkServer::SharedFunctionality::EnumerateLinksParameters parameters;
    parameters.linkType = refLinkTypeFromEventType(type);
    parameters.srcGuid = eventGuid;
    LinkServer::SharedFunctionality store(m_database);
    return LinkServer::SharedFunctionality::linkedGuidsFromEnumerateResult(store.enumerateLinks(parameters));
}

// Resolves the types against this database at each call and adds the value for "no linking
// object". The list is bound to $entityTypeList, so its length decides how many placeholders the
// queries get.
QList<int> ControllingServer::SharedFunctionality::referencingTypeIds()
{
    DbEntityCache* entities = DbEntityCache::instance();
    return {entities->dbIdFromEntityType(EntityTypeIds::Task, m_database),
            entities->dbIdFromEntityType(EntityTypeIds::Project, m_database), DateEventNoReferencingType};
}

// Reads one event through the table of the requested date. An event with a start but no due date
// therefore gives an empty object for DueDate. A failed query gives the same empty object.
QJsonObject ControllingServer::SharedFunctionality::getEventProperties(int type, const QString& eventGuid)
{
    if (!m_database || eventGuid.isEmpty())
        return QJsonObject();
    const QStringList options = dateEventOptionNames();
    const QList<int> types = referencingTypeIds();
    const QMap<QString, QString> tokens{
        {QStringLiteral("dateTable"), dateTableFromEventType(type)},
        {QStringLiteral("optionList"), Database::makePlaceholderSequence(QStringLiteral("relationType"), options.size())},
        {QStringLiteral("entityTypeList"), Database::makePlaceholderSequence(QStringLiteral("entityType"), types.size())}};
    // The tokens shape the statement and must be sized from the same lists that are bound next, or
    // placeholders and values would not match in number.
    PreparedQuery query(m_database, m_queryCache, DateEventPropertiesSql, tokens);
    bindPlaceholderSequence(QStringLiteral("relationType"), options, &query);
    bindIntPlaceholderSequence(QStringLiteral("entityType"), types, &query);
    query.bindValue(QStringLiteral(":eventGuid"), eventGuid);
    // Several linking objects give several rows; only the first is read, so the ORDER BY of the
    // query decides which type is reported.
    if (!query.exec() || !query.next())
        return QJsonObject();
    return dateEventObject(eventGuid, dateEventText(query.value(0)), query.value(1), query.value(2), query.value(3));
}

// Works in three stages: the query delivers one row per event and linking object, rows of deleted
// objects are dropped while reading, and access is then checked for the remaining objects together
// before each event is written once. The first value tells whether the listing worked, so {true,
// empty} means nothing was found and {false, empty} that it could not be done.
QPair<bool, QJsonArray> ControllingServer::SharedFunctionality::enumerateDateEvents(
    const EnumerateDateEventsParameters& parameters)
{
    // A valid date decides the mode; the name is then ignored.
    const bool byDate = parameters.dateTime.isValid();
    if (!m_database || (!byDate && parameters.name.isNull()))
        return {false, {}};
    const QString match = byDate ? QString() : Utility::SqlQueryFilter::makeFTSMatchString(parameters.name);
    // A search text without words matches nothing.
    if (!byDate && match.isEmpty())
        return {true, {}};

    const QStringList options = dateEventOptionNames();
    const QList<int> types = referencingTypeIds();
    const QMap<QString, QString> tokens{
        {QStringLiteral("dateJoin"), byDate ? DateEventWindowJoin : DateEventAnyDateJoin},
        {QStringLiteral("filter"), byDate ? DateEventWindowFilter : DateEventNameFilter},
        {QStringLiteral("optionList"), Database::makePlaceholderSequence(QStringLiteral("relationType"), options.size())},
        {QStringLiteral("entityTypeList"), Database::makePlaceholderSequence(QStringLiteral("entityType"), types.size())}};

    // Per event, its date and the first linking object that is live and readable; events whose
    // every linking object is deleted or unreadable are dropped below.
    struct Row
    {
        QString guid;
        // Kept as the database text and only brought into the output format when the event is
        // listed.
        QString date;
        QVariant name;
        // Empty when no object links to the event.
        QString linkedGuid;
        QVariant linkedType;
        QVariant owner;
    };
    // Rows are gathered before any is judged, so that one access call can cover all their objects.
    QList<Row> rows;
    {
        PreparedQuery query(m_database, m_queryCache, DateEventRowsSql, tokens);
        bindPlaceholderSequence(QStringLiteral("relationType"), options, &query);
        bindIntPlaceholderSequence(QStringLiteral("entityType"), types, &query);
        query.bindValue(QStringLiteral(":eventEntityType"),
                        DbEntityCache::instance()->dbIdFromEntityType(EntityTypeIds::Event, m_database));
        if (byDate) {
            // The window is one day from the given moment, not a calendar day: a filter of 08:00
            // ends at 08:00 the next day, and an event at exactly that second is left out.
            // Comparing as text works because both sides are UTC texts of one format that sorts by
            // time.
            const QString low = utcDateTimeToString(parameters.dateTime.toUTC());
            const QString high = utcDateTimeToString(parameters.dateTime.toUTC().addDays(1));
            for (const char* name : {":beginLowLimit", ":endLowLimit", ":startsFrom", ":dueFrom"})
                query.bindValue(QLatin1String(name), low);
            for (const char* name : {":beginHighLimit", ":endHighLimit", ":startsBefore", ":dueBefore"})
                query.bindValue(QLatin1String(name), high);
        } else {
            // The same search text is bound twice, for the event's own name and for the name of
            // the linking object; either match is enough.
            query.bindValue(QStringLiteral(":eventNameMatch"), match);
            query.bindValue(QStringLiteral(":objectNameMatch"), match);
        }
        if (!query.exec()) {
            qDebug() << "Query failed in enumerateDateEvents" << query.lastError().text();
            return {false, {}};
        }
        while (query.next()) {
            const QString guid = query.value(1).toString();
            if (guid.isEmpty()) {
                qDebug() << "No guid in enumerateDateEvents";
                continue;
            }
            // The start is preferred to the due date. In a date listing a start outside the window
            // was joined as NULL, so an event starting days earlier but due inside the window
            // shows its due date. In a name listing an event with both shows its start.
            const QString date = query.value(2).isNull() ? query.value(3).toString() : query.value(2).toString();
            if (date.isEmpty()) {
                qDebug() << "Neither startDate nor dueDate found in enumerateDateEvents for guid" << guid;
                continue;
            }
            // Without a linking object this column is NULL, which reads as 0, so such an event is
            // not taken for a deleted one.
            const bool linkedDeleted = query.value(6).toInt() != 0;
            const QString linked = query.value(5).toString();
            if (linkedDeleted)
                continue;
            rows.append({guid, date, query.value(4), linked, query.value(7), query.value(8)});
        }
    }

    QStringList linked;
    for (const Row& row : qAsConst(rows)) {
        // Events without a linking object have no guid to ask about.
        if (!row.linkedGuid.isEmpty())
            linked.append(row.linkedGuid);
    }
    const QStringList readableList = AccessValidator::instance()->contextAccessFilter(m_session, linked,
                                                                                      AccessTypeIds::ReadContext);
    const QSet<QString> readable(readableList.cbegin(), readableList.cend());
    QJsonArray events;
    QSet<QString> listed;
    for (const Row& row : qAsConst(rows)) {
        // The first acceptable row speaks for the event. With rows for A (unreadable), B and C
        // (both readable), A is skipped without marking the event, B lists it and C is a repeat.
        // If only A existed, the event would be missing from the list. A row without a linking
        // object needs no match in the readable set.
        if (listed.contains(row.guid) || (!row.linkedGuid.isEmpty() && !readable.contains(row.linkedGuid)))
            continue;
        listed.insert(row.guid);
        // Parsing the stored text and writing it again gives listed dates one format.
        events.append(dateEventObject(row.guid, utcDateTimeToString(utcDateTimeFromString(row.date)), row.name,
                                  row.owner, row.linkedType));
    }
    return {true, events};
}

// An empty answer stands for a failed query, an unknown event and an event without an owner.
// setDateEvent compares it with a guid that is not empty, so all three count as "not the owner".
QString ControllingServer::SharedFunctionality::ownerOf(const QString& eventGuid)
{
    PreparedQuery query(m_database, m_queryCache, DateEventOwnerSql);
    query.bindValue(QStringLiteral(":eventGuid"), eventGuid);
    if (!query.exec() || !query.next())
        return QString();
    return query.value(0).toString();
}

// Having no event of this type counts as success, which lets setDateEvent clear a date that was
// never set. Only the object's own link is named for removal; other objects' links to the event
// are not.
bool ControllingServer::SharedFunctionality::unlink(int type, const QString& srcObjGuid)
{
    const QString current = getDateEvent(type, srcObjGuid);
    if (current.isEmpty())
        return true;
    LinkServer::SharedFunctionality store(m_database);
    return store.removeLinks(linkTypeFromEventType(type), srcObjGuid, {current}).first;
}

// Both date types are checked, because an event can be the start of one object and the due date of
// another. If the start links give only srcObjGuid but the due links give a different object, the
// answer is false. An empty list for a type does not count against srcObjGuid.
bool ControllingServer::SharedFunctionality::isOnlyReference(const QString& eventGuid, const QString& srcObjGuid)
{
    for (int type : {EstimatedStart, DueDate}) {
        const QStringList objects = eventReferencingObjects(type, eventGuid);
        if (!objects.isEmpty() && objects != QStringList{srcObjGuid})
            return false;
    }
    return true;
}

// Writes only what was given: a null name leaves the stored name, while an empty but not null one
// replaces it, and an invalid dateTime leaves the stored date. The name goes first, so a failing
// date write can follow a name already written.
bool ControllingServer::SharedFunctionality::writeValues(int type, const QString& eventGuid,
                                                         const QDateTime& dateTime, const QString& eventName,
                                                         DispatchResult* result)
{
    // An id of 0 means that the guid could not be resolved; this failure sets no message.
    const qint32 id = Utility::SqlUtil(m_database).resolveGuidToDbId(eventGuid);
    if (id == 0)
        return false;
    // Passes the database's error text on and yields false, so that both writes can return it
    // directly. The result is optional.
    const auto failed = [result](const PreparedQuery& query) {
        if (result)
            result->message = query.lastError().text();
        return false;
    };
    if (!eventName.isNull()) {
        PreparedQuery query(m_database, m_queryCache, DateEventNameWriteSql);
        query.bindValue(QStringLiteral(":id"), id);
        query.bindValue(QStringLiteral(":name"), eventName);
        if (!query.exec())
            return failed(query);
    }
    if (dateTime.isValid()) {
        PreparedQuery query(m_database, m_queryCache, DateEventDateWriteSql,
                            {{QStringLiteral("insertTable"), dateTableFromEventType(type)}});
        query.bindValue(QStringLiteral(":id"), id);
        // Stored in UTC and in the format of the listing's bounds, on which the text comparison
        // there depends.
        query.bindValue(QStringLiteral(":dateTime"), utcDateTimeToString(dateTime.toUTC()));
        if (!query.exec())
            return failed(query);
    }
    return true;
}

// Hands the event over by rewriting its creator. setDateEvent calls it only after isOnlyReference
// has agreed, so an event still used by another object is not taken away.
bool ControllingServer::SharedFunctionality::makeOwner(const QString& eventGuid, const QString& srcObjGuid,
                                                       DispatchResult* result)
{
    PreparedQuery query(m_database, m_queryCache, DateEventOwnSql);
    query.bindValue(QStringLiteral(":newOwnerGuid"), srcObjGuid);
    query.bindValue(QStringLiteral(":eventGuid"), eventGuid);
    if (query.exec())
        return true;
    if (result)
        result->message = query.lastError().text();
    return false;
}

// Runs one step after another until Done or Fail; no step leads back to an earlier one, so the
// loop ends. With an owned event and a new date the path is Start, Dated, Current, Owner, Write,
// Link, Exclusive, Own, Done. Without eventGuid and with an invalid date it is Start, Dated,
// Clear, Done. A Fail does not undo the steps before it, so the caller needs a transaction around
// the call to roll back.
bool ControllingServer::SharedFunctionality::setDateEvent(int type, const QString& srcObjGuid,
                                                          const QString& eventGuid, const QDateTime& dateTime,
                                                          const QString& eventName, DispatchResult* result,
                                                          bool* dateWritten)
{
    if (dateWritten)
        *dateWritten = false;
    if (!m_database || srcObjGuid.isEmpty())
        return false;
    // The event the later steps work on; Owner, Write, Link, Exclusive and Own need it set by an
    // earlier step.
    QString ev;
    Step step = Step::Start;
    while (step != Step::Done && step != Step::Fail) {
        switch (step) {
        case Step::Start:
            // A named event decides the path even if a date is given as well.
            step = eventGuid.isEmpty() ? Step::Dated : Step::Named;
            break;
        case Step::Dated:
            // Neither an event nor a valid date means that the object's date is to be removed.
            step = dateTime.isValid() ? Step::Current : Step::Clear;
            break;
        case Step::Current:
            ev = getDateEvent(type, srcObjGuid);
            step = ev.isEmpty() ? Step::Create : Step::Owner;
            break;
        case Step::Named:
            ev = getDateEvent(type, srcObjGuid);
            // An event that is already linked may be edited by its owner; a different one has to
            // replace the current link.
            step = ev == eventGuid ? Step::Owner : Step::Switch;
            break;
        case Step::Switch:
            // The previous link goes first: an object links to one event per type.
            step = unlink(type, srcObjGuid) ? Step::Link : Step::Fail;
            // The path continues at Link and passes by Write: a newly chosen event keeps its own
            // date and name, the given ones are not stored, and dateWritten stays false.
            ev = eventGuid;
            break;
        case Step::Clear:
            step = unlink(type, srcObjGuid) ? Step::Done : Step::Fail;
            break;
        case Step::Owner:
            // Only the owner changes an event in place. If A owns an event that B shares and B
            // sets a date, B is unlinked, gets a new event with that date, and A's date stays. If
            // B instead names the event it already shares, nothing is written and only the
            // ownership check follows.
            if (ownerOf(ev) == srcObjGuid)
                step = Step::Write;
            else if (eventGuid.isEmpty())
                // Another object's event keeps its date: this object gets one of its own.
                step = unlink(type, srcObjGuid) ? Step::Create : Step::Fail;
            else
                step = Step::Exclusive;
            break;
        // Reached only with a valid dateTime, so Write gives the new event a date before it is
        // linked.
        case Step::Create: {
            Utility::SqlUtil util(m_session);
            util.setClock(&ServerClock::nowUtc);
            ev = util.createEntity(m_session, EntityTypeIds::Event, nullptr, nullptr, srcObjGuid);
            step = ev.isEmpty() ? Step::Fail : Step::Write;
            break;
        }
        case Step::Write:
            if (!writeValues(type, ev, dateTime, eventName, result)) {
                step = Step::Fail;
            } else {
                // Writing only a name does not count as a written date.
                if (dateWritten)
                    *dateWritten = dateTime.isValid();
                step = Step::Link;
            }
            break;
        case Step::Link: {
            LinkServer::SharedFunctionality store(m_database);
            // Runs also for an event that was linked before, as on the owner's path, so the
            // returned list has to name that event too for the step to pass.
            const QPair<bool, QStringList> added =
                store.addLinks(linkTypeFromEventType(type), srcObjGuid, {ev}, QString());
            // Ownership follows a stored link only: a refused one must not hand over the event.
            step = added.first && added.second.contains(ev) ? Step::Exclusive : Step::Fail;
            break;
        }
        case Step::Exclusive:
            // An event that others still use keeps its owner, and the call succeeds all the same.
            step = isOnlyReference(ev, srcObjGuid) ? Step::Own : Step::Done;
            break;
        case Step::Own:
            step = makeOwner(ev, srcObjGuid, result) ? Step::Done : Step::Fail;
            break;
        case Step::Done:
        case Step::Fail:
            break;
        }
    }
    // Write may have reported a date before Link or Own failed; the caller must not take it as
    // stored.
    if (step == Step::Fail && dateWritten)
        *dateWritten = false;
    return step == Step::Done;
}

} // namespace AppServer
