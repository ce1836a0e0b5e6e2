/*
 * Collects one user's agenda from two sources: the events listed for the user's own calendar and
 * the events linked to the user as a participant. onDoStuff() checks the request and the right to
 * see another user's agenda, then runs agendaOf() inside a read-only transaction. agendaOf() lists
 * the own calendar first and notes its event guids, so that the participation pass can skip them
 * and group the rest by calendar. Both passes share one cache of write rights.
 */
#include "calendargetagenda.h"

#include "access/accessvalidator.h"
#include "calendar/calendargetevents.h"
#include "calendar/calendarserversharedfunctionality.h"
#include "db/readonlysqltransaction.h"
#include "foundation/datetimeutils.h"
#include "links/linkserver.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "schema/sqlutil.h"
#include "session/session.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QSet>

namespace AppServer {

namespace CalendarAgendaDetail {

const QString CalendarTypeName = QStringLiteral("calendar");

// The events userGuid participates in whose series touches the range: every "relatedBy" link
// from the user to a live event, filtered on the stored start and series end as the store's
// listing filters them. Empty when the links cannot be read.
QStringList participations(Session* session, const QString& userGuid, const QDateTime& from, const QDateTime& to)
{
    LinkServer::SharedFunctionality::EnumerateLinksParameters parameters;
    parameters.linkType = LinkTypeIds::RelatedBy;
    parameters.srcGuid = userGuid;
    parameters.filterEntityType = CalendarServer::EventEntityType;
    parameters.offsetCount = 0; // every participation: an agenda never drops events silently
    // An invalid date leaves table and limit unset, so this side does not restrict the listing.
    if (from.isValid()) {
        parameters.lowLimitTable = QStringLiteral("field_startdate_data");
        parameters.lowLimit = utcDateTimeToString(from.toUTC());
        parameters.lowNullValue = parameters.lowLimit;
    }
    if (to.isValid()) {
        parameters.highLimitTable = QStringLiteral("field_expirydate_data");
        parameters.highLimit = utcDateTimeToString(to.toUTC());
        parameters.highNullValue = parameters.highLimit;
    }
    LinkServer::SharedFunctionality links(session);
    const QJsonObject listing = links.enumerateLinks(parameters);
    if (!listing.value(QStringLiteral("success")).toBool())
        return {};
    return LinkServer::SharedFunctionality::linkedGuidsFromEnumerateResult(listing);
}

} // namespace CalendarAgendaDetail

QString CalendarGetAgenda::staticSignature()
{
    return QStringLiteral("CalendarGetAgenda");
}

QString CalendarGetAgenda::signature() const
{
    return staticSignature();
}

void CalendarGetAgenda::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    // Created before the try block, so that the catch below can put its code into it and sigDone
    // carries it on success and failure alike.
    auto* result = new DispatchResult(event);
    try {
        Session* session = event->session();
        Database* db = databaseOf(session);
        if (!db)
            throw DispatchResult::ExecError;
        const QString userGuid = getStringParameter(QStringLiteral("userGuid"), request, result);
        const QDateTime from = getDateTimeParameter(QStringLiteral("from"), request, result);
        const QDateTime to = getDateTimeParameter(QStringLiteral("to"), request, result);
        // The empty check runs first and spares the query. A guid that is no live user ends here,
        // so it answers ParameterError even when the requester would also lack write_user.
        if (userGuid.isEmpty() || !Utility::SqlUtil(db).isLiveEntity(userGuid, EntityTypeIds::User))
            throw DispatchResult::ParameterError;
        if (userGuid != session->userGuid()
            && !AccessValidator::instance()->validateAccess(event, AccessTypeIds::WriteUser))
            throw DispatchResult::AccessDenied;

        // Declared outside the block so that the list outlives the transaction, which ends before
        // the answer is filled.
        QVariantList objects;
        {
            ReadonlySqlTransaction transaction(db);
            if (!transaction.isActive())
                throw DispatchResult::ExecError;
            objects = agendaOf(session, userGuid, from, to);
        }
        result->createData(QStringLiteral("objects")).setValue(objects);
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

QVariantList CalendarGetAgenda::agendaOf(Session* session, const QString& userGuid, const QDateTime& from,
                                         const QDateTime& to)
{
    using namespace CalendarAgendaDetail;
    CalendarServer::SharedFunctionality store(session);
    // Answers of mayWriteCalendar() by calendar guid, kept across the own calendar and the groups,
    // so that markReadOnlyEvents() looks up a calendar met in both just once.
    QHash<QString, bool> writable;
    QSet<QString> seen;
    QVariantList objects;

    PropertyAccess user(session, BundleIds::User, userGuid, PropertyAccess::Local);
    const QString own = user.readValue(PropertyIds::AttachedCalendar).toString();
    if (!own.isEmpty()) {
        QJsonArray events = store.enumerateEvents(own, from, to, {}, CalendarGetEvents::listingFlags());
        // Must be complete before the participations are read. If the own calendar lists e1 and e2
        // and the links name e2, e3 and e3 again, e2 is skipped below and e3 is taken once.
        for (const QJsonValue& listed : qAsConst(events))
            seen.insert(listed.toObject().value(QStringLiteral("guid")).toString());
        const bool ownWritable = store.mayWriteCalendar(own);
        CalendarGetEvents::markReadOnlyEvents(store, events, ownWritable, writable);
        QVariantMap entry{{QStringLiteral("calendarGuid"), own}, {QStringLiteral("events"), events.toVariantList()}};
        // The client reads a missing flag as writable.
        if (!ownWritable)
            entry.insert(QStringLiteral("writeAccess"), false);
        objects.append(entry);
    }

    // Keyed by the guid of the parent calendar, so that read access is checked once per calendar
    // instead of once per event.
    QMap<QString, QJsonArray> groups;
    PropertyAccess access(session, CalendarServer::EventBundle, PropertyAccess::Local);
    access.setProperties(CalendarServer::SharedFunctionality::defaultEventProperties());
    for (const QString& eventGuid : participations(session, userGuid, from, to)) {
        if (seen.contains(eventGuid))
            continue;
        // Marked before the read, so a repeated link to an event that cannot be loaded or has no
        // calendar is not tried again.
        seen.insert(eventGuid);
        if (!access.setEntityFromGuid(eventGuid))
            continue;
        QJsonObject event = access.readObject();
        const QJsonObject parent = event.value(QStringLiteral("parent")).toObject();
        // A parent of another type is not a calendar; without this check its guid would become a
        // group key and reach mayReadCalendar() as if it were one.
        if (parent.value(QStringLiteral("type")).toString() != CalendarTypeName)
            continue;
        event.insert(QStringLiteral("guid"), eventGuid);
        groups[parent.value(QStringLiteral("guid")).toString()].append(event);
    }

    for (auto group = groups.begin(); group != groups.end(); ++group) {
        if (!store.mayReadCalendar(group.key()))
            continue;
        const bool writeAccess = store.mayWriteCalendar(group.key());
        // The events of a group all have its key as their parent guid, so they share one result:
        // with writeAccess false each is marked, with true the lookup is for this same calendar.
        CalendarGetEvents::markReadOnlyEvents(store, group.value(), writeAccess, writable);
        objects.append(QVariantMap{{QStringLiteral("calendarGuid"), group.key()},
                                   {QStringLiteral("events"), group.value().toVariantList()},
                                   {QStringLiteral("writeAccess"), writeAccess}});
    }
    return objects;
}

} // namespace AppServer
