/*
 * Answers which calendars a client may start from, in one of two forms picked by the request. With
 * no context guids ownCalendars() returns the requester's own calendar and the all-projects one;
 * otherwise contextCalendars() returns the readable calendars related to each readable context.
 * Both run inside the read-only transaction opened by onDoStuff() and let
 * finalizeObjectArrayWithProperties() turn guids into objects.
 */
#include "calendarlist.h"

#include "access/accessvalidator.h"
#include "calendar/calendarserversharedfunctionality.h"
#include "db/readonlysqltransaction.h"
#include "links/linkserver.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "schema/classtypedb.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "session/session.h"

#include <QJsonObject>
#include <QSet>
#include <QVariantList>

namespace AppServer {

namespace CalendarListDetail {

// Class ids that ownCalendars() turns into the "context" text through ClassTypeDb, so the names
// are not spelled out here.
constexpr qint32 AllProjectsClass = 4;
constexpr qint32 CurrentUserClass = 5;

} // namespace CalendarListDetail

QString CalendarList::staticSignature()
{
    return QStringLiteral("CalendarList");
}

QString CalendarList::signature() const
{
    return staticSignature();
}

void CalendarList::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        Database* db = databaseOf(event->session());
        if (!db)
            throw DispatchResult::ExecError;
        const QStringList contextGuids = request->param(QStringLiteral("contextGuids")).value.toStringList();
        QVariantList objects;
        {
            ReadonlySqlTransaction transaction(db);
            if (!transaction.isActive())
                throw DispatchResult::ExecError;
            // An absent parameter and an empty list both convert to an empty QStringList, so both
            // take the first branch.
            objects = contextGuids.isEmpty() ? ownCalendars(request) : contextCalendars(request, contextGuids);
        }
        result->createData(QStringLiteral("objects")).setValue(objects);
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

QVariantList CalendarList::ownCalendars(RequestEvent* request)
{
    using namespace CalendarListDetail;
    Session* session = request->session();
    PropertyAccess user(session, BundleIds::User, session->userGuid(), PropertyAccess::Local);
    const QString own = user.readValue(PropertyIds::AttachedCalendar).toString();
    const QString allProjects = CalendarServer::SharedFunctionality(session).findAllProjectsCalendar();

    QVariantList objects;
    // The array fixes the order of the answer. A calendar that was not found has an empty guid and
    // is skipped below, so the result has zero, one or two entries.
    const QPair<qint32, QString> entries[] = {{CurrentUserClass, own}, {AllProjectsClass, allProjects}};
    for (const auto& entry : entries) {
        if (entry.second.isEmpty())
            continue;
        const QJsonArray properties =
            finalizeObjectArrayWithProperties(request, {entry.second}, CalendarServer::CalendarBundle);
        // One guid went in, so first() takes its object and "properties" is a single map here,
        // whereas contextCalendars() puts a list under the same key.
        objects.append(QVariantMap{{QStringLiteral("context"), ClassTypeDb::instance()->classNameFromId(entry.first)},
                                   {QStringLiteral("properties"), properties.first().toObject().toVariantMap()}});
    }
    return objects;
}

QVariantList CalendarList::contextCalendars(RequestEvent* request, const QStringList& contextGuids)
{
    Session* session = request->session();
    CalendarServer::SharedFunctionality store(session);
    LinkServer::SharedFunctionality links(session);
    // The filter gets the whole list at once. Its result serves just for lookup, while the loop
    // follows contextGuids, so the request's order and its repeats are kept.
    const QStringList readable =
        AccessValidator::instance()->contextAccessFilter(session, contextGuids, AccessTypeIds::ReadContext);
    const QSet<QString> readableContexts(readable.cbegin(), readable.cend());

    QVariantList objects;
    for (const QString& contextGuid : contextGuids) {
        if (!readableContexts.contains(contextGuid))
            continue;
        QStringList calendars;
        const QStringList related =
            links.enumerateLinksFast(contextGuid, LinkTypeIds::Related, {CalendarServer::CalendarEntityType});
        for (const QString& calendarGuid : related) {
            // The duplicate test comes first, so a calendar already accepted is not checked for
            // access again. For links c1, c2, c1 with c2 unreadable, calendars ends as c1 alone.
            if (!calendars.contains(calendarGuid) && store.mayReadCalendar(calendarGuid))
                calendars.append(calendarGuid);
        }
        if (calendars.isEmpty())
            continue;
        objects.append(QVariantMap{
            {QStringLiteral("contextGuid"), contextGuid},
            {QStringLiteral("properties"),
             finalizeObjectArrayWithProperties(request, calendars, CalendarServer::CalendarBundle).toVariantList()}});
    }
    return objects;
}

} // namespace AppServer
