/*
 * Answers a request to delete one calendar event and then announces the deletion. onDoStuff checks
 * the guid and its entity type, collects the event's calendars, requires write access to all of
 * them, deletes the event and works out who is told, while the helpers above it read the stored
 * links. The access checks, the delete and the commit share one transaction block; the push is
 * queued inside it and sent after the commit. A failing step throws a response code, which the
 * catch turns into the answer.
 */
#include "calendardeleteevent.h"

#include "access/accessvalidator.h"
#include "calendar/calendarsaveevent.h"
#include "calendar/calendarserversharedfunctionality.h"
#include "db/sqltransaction.h"
#include "protocol/pushfactory.h"
#include "protocol/pushprotocol.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "session/session.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QStringList>

namespace AppServer {

namespace CalendarDeleteEventDetail {

// A guid list property read as texts, whether it comes as a string list or a JSON array.
QStringList guidsOf(const QVariant& value)
{
    if (value.userType() == QMetaType::QJsonArray) {
        QStringList guids;
        for (const QJsonValue& guid : value.toJsonArray())
            guids.append(guid.toString());
        return guids;
    }
    return value.toStringList();
}

// The event's own calendar and the calendars it is shown in, each once.
QStringList calendarsOfEvent(Session* session, const QString& eventGuid)
{
    // The parent calendar is stored as an object with a "guid", the related calendars as a plain
    // guid list. With parent A and related A and B the result is A, B.
    PropertyAccess event(session, CalendarServer::EventBundle, eventGuid, PropertyAccess::Local);
    QStringList calendars;
    const QString parent = event.readValue(PropertyIds::Parent).toJsonObject().value(QStringLiteral("guid")).toString();
    if (!parent.isEmpty())
        calendars.append(parent);
    for (const QString& calendar : guidsOf(event.readValue(PropertyIds::RelatedCalendars))) {
        if (!calendar.isEmpty() && !calendars.contains(calendar))
            calendars.append(calendar);
    }
    return calendars;
}

QStringList subscribersOf(Session* session, const QStringList& calendars)
{
    // One accessor is moved from calendar to calendar. A guid it cannot be set to is skipped, so
    // its subscribers are missing from the result but the delete still goes on.
    PropertyAccess calendar(session, CalendarServer::CalendarBundle, PropertyAccess::Local);
    QStringList users;
    for (const QString& guid : calendars) {
        if (!calendar.setEntityFromGuid(guid))
            continue;
        for (const QString& user : guidsOf(calendar.readValue(PropertyIds::SubscribedUsers))) {
            if (!user.isEmpty() && !users.contains(user))
                users.append(user);
        }
    }
    return users;
}

} // namespace CalendarDeleteEventDetail

QString CalendarDeleteEvent::staticSignature()
{
    return QStringLiteral("CalendarDeleteEvent");
}

QString CalendarDeleteEvent::signature() const
{
    return staticSignature();
}

void CalendarDeleteEvent::onDoStuff(ProtocolEvent* event)
{
    using namespace CalendarDeleteEventDetail;
    auto* request = qobject_cast<RequestEvent*>(event);
    // Returns before a result exists, so sigDone is not emitted for other events.
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        const QString guid = getStringParameter(QStringLiteral("guid"), request, result);
        // Tests for null, not for empty: an empty but present guid passes here and is left to the
        // entity type check below.
        if (guid.isNull())
            throw DispatchResult::ParameterError;
        Session* session = event->session();
        Database* db = databaseOf(session);
        if (!db)
            throw DispatchResult::ExecError;
        // Nothing but events goes here.
        if (DbEntityCache::instance()->entityTypeIdFromGuid(guid, db) != CalendarServer::EventEntityType)
            throw DispatchResult::ExecError;
        const QString requester = AccessValidator::requestUserGuid(event);

        // Declared outside the transaction's block so that it is still there for send() once the
        // transaction is gone. A throw inside the block skips send().
        PushBatch pushes(this);
        {
            SqlTransaction transaction(db);
            if (!transaction.isActive())
                throw DispatchResult::ExecError;
            QStringList recipients;
            {
                CalendarServer::SharedFunctionality store(session);
                // Read before the delete, because both the access check and the recipients depend
                // on the event's stored links.
                const QStringList calendars = calendarsOfEvent(session, guid);
                // An event in no calendar has no owner either, like a calendar without one.
                if (calendars.isEmpty()
                    && !AccessValidator::instance()->validateAccess(event, AccessTypeIds::WriteProject))
                    throw DispatchResult::AccessDenied;
                // One calendar without write access refuses the whole request: an event shown in A
                // and B is not deleted by a user who may write only A.
                for (const QString& calendar : calendars) {
                    if (!store.mayWriteCalendar(calendar))
                        throw DispatchResult::AccessDenied;
                }
                if (!store.deleteEvent(guid))
                    throw DispatchResult::ExecError;
                // Works from the calendar list taken before the delete, so it does not need the
                // event any more.
                recipients = subscribersOf(session, calendars);
            }
            PushProtocol* push = PushFactory::build(
                CalendarSaveEvent::eventName(CalendarSaveEvent::SavedEvent),
                EventTarget(CalendarServer::staticName(), CalendarSaveEvent::staticSignature()),
                {EventData(QStringLiteral("requestUserGuid"), requester)});
            // An empty recipient list would reach nobody: without subscribers it goes to all.
            if (!recipients.isEmpty()) {
                // The requester joins only a list that already has subscribers. Added to an empty
                // list, the requester would become the sole recipient and the push would no longer
                // go to all.
                if (!recipients.contains(requester))
                    recipients.append(requester);
                push->setRecipients(recipients);
            }
            queuePush(push, PushToSubscribers);
            if (!transaction.commit())
                throw DispatchResult::ExecError;
        }
        pushes.send();
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        // Every code thrown above arrives here, so success and failure both leave through the one
        // sigDone below.
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
