/*
 * Lists, for each requested calendar guid, the events in a date range together with the
 * requester's right to change them. onDoStuff() walks the guids inside one read-only transaction,
 * checks each calendar and lets the store enumerate the readable ones. markReadOnlyEvents() then
 * flags the events that may not be changed. It and listingFlags() are public and static, and
 * CalendarGetAgenda uses both, so the two functions list and flag by the same rules.
 */
#include "calendargetevents.h"

#include "access/accessvalidator.h"
#include "calendar/calendarserversharedfunctionality.h"
#include "db/readonlysqltransaction.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "schema/sqlutil.h"
#include "session/session.h"

#include <QJsonObject>
#include <QVariantList>

namespace AppServer {

QString CalendarGetEvents::staticSignature()
{
    return QStringLiteral("CalendarGetEvents");
}

QString CalendarGetEvents::signature() const
{
    return staticSignature();
}

int CalendarGetEvents::listingFlags()
{
    using Store = CalendarServer::SharedFunctionality;
    return Store::RelatedEvents | Store::SubProjectCalendars | Store::ReadableEventsOnly;
}

void CalendarGetEvents::markReadOnlyEvents(CalendarServer::SharedFunctionality& store, QJsonArray& events,
                                           bool calendarWritable, QHash<QString, bool>& writable)
{
    for (auto it = events.begin(); it != events.end(); ++it) {
        QJsonObject event = it->toObject();
        bool mayChange = calendarWritable;
        // A read-only listed calendar already decides the answer, so no event's own calendar is
        // looked up. Otherwise the two can differ: an event of sub-project calendar B shown in
        // calendar A needs write access to B as well.
        if (mayChange) {
            const QString own = event.value(QStringLiteral("parent")).toObject().value(QStringLiteral("guid")).toString();
            auto known = writable.constFind(own);
            if (known == writable.constEnd())
                known = writable.insert(own, store.mayWriteCalendar(own));
            mayChange = known.value();
        }
        if (mayChange)
            continue;
        // toObject() returned a copy, so the flag reaches the array through the assignment back to
        // the iterator.
        event.insert(QStringLiteral("writeAccess"), false);
        *it = event;
    }
}

void CalendarGetEvents::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        Session* session = event->session();
        Database* db = databaseOf(session);
        if (!db)
            throw DispatchResult::ExecError;
        const QStringList calendarGuids = request->param(QStringLiteral("calendarGuids")).value.toStringList();
        const QDateTime from = getDateTimeParameter(QStringLiteral("from"), request, result);
        const QDateTime to = getDateTimeParameter(QStringLiteral("to"), request, result);
        // Does not depend on a calendar, so it is asked once before the loop; it stands as the
        // answer for guids that are no live calendar.
        const bool projectRight = AccessValidator::instance()->validateAccess(event, AccessTypeIds::WriteProject);

        QVariantList objects;
        {
            ReadonlySqlTransaction transaction(db);
            if (!transaction.isActive())
                throw DispatchResult::ExecError;
            CalendarServer::SharedFunctionality store(session);
            Utility::SqlUtil sql(db);
            // Lives across the loop, so requested calendars that show events of the same
            // sub-project share one lookup.
            QHash<QString, bool> writable;
            for (const QString& calendarGuid : calendarGuids) {
                QJsonArray events;
                bool writeAccess = projectRight;
                if (sql.isLiveEntity(calendarGuid, CalendarServer::CalendarEntityType)) {
                    const bool readable = store.mayReadCalendar(calendarGuid);
                    // An unreadable calendar counts as not writable without asking
                    // mayWriteCalendar(), and its event array stays empty.
                    writeAccess = readable && store.mayWriteCalendar(calendarGuid);
                    if (readable)
                        events = store.enumerateEvents(calendarGuid, from, to, {}, listingFlags());
                    markReadOnlyEvents(store, events, writeAccess, writable);
                }
                objects.append(QVariantMap{{QStringLiteral("calendarGuid"), calendarGuid},
                                           {QStringLiteral("events"), events.toVariantList()},
                                           {QStringLiteral("writeAccess"), writeAccess}});
            }
        }
        result->createData(QStringLiteral("objects")).setValue(objects);
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
