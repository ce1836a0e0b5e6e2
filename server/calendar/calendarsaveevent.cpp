/*
 * Stores one calendar event, or two when a series is split, in a single transaction and tells
 * subscribers about it. Each save goes through saveOrRaise(), which turns a failure into a thrown
 * response code, so a failed save leaves the transaction block before commit(). Calendars created
 * along the way are gathered in createdIn and decide which pushes are queued. pushes.send() is
 * reached after the commit has succeeded.
 */
#include "calendarsaveevent.h"

#include "access/accessvalidator.h"
#include "calendar/calendarserversharedfunctionality.h"
#include "calendar/calendarsetproperties.h"
#include "db/sqltransaction.h"
#include "protocol/pushfactory.h"
#include "protocol/requestevent.h"
#include "session/session.h"

#include <QJsonObject>
#include <QStringList>

namespace AppServer {

namespace CalendarSaveEventDetail {

using Store = CalendarServer::SharedFunctionality;

// An absent parameter gives an empty object, since an invalid QVariant converts to an empty map;
// for "srcEvent" that means no split.
QJsonObject eventParameter(RequestEvent* request, const QString& name)
{
    return QJsonObject::fromVariantMap(request->param(name).value.toMap());
}

// The answer to a save that stored nothing.
DispatchResult::ResponseCode failureCode(Store::SaveError error)
{
    switch (error) {
    case Store::SaveError::AccessDenied:
        return DispatchResult::AccessDenied;
    case Store::SaveError::NotAnEvent:
    case Store::SaveError::InvalidParticipant:
    case Store::SaveError::InvalidWorkItem:
        return DispatchResult::ParameterError;
    // Errors not named above count as a failure of the server, including values added to the enum
    // later.
    default:
        return DispatchResult::ExecError;
    }
}

// Saves one event; raises the failure's code when nothing was stored. A calendar the save
// created joins createdIn (once).
void saveOrRaise(Store& store, const QJsonObject& event, QStringList& createdIn)
{
    const Store::SaveEventResult saved = store.saveEvent(event);
    if (!saved.ok())
        throw failureCode(saved.error);
    // A save that reports success but lacks either guid is treated as failed; the calendar guid is
    // needed below for the push.
    if (saved.eventGuid.isEmpty() || saved.calendarGuid.isEmpty())
        throw DispatchResult::ExecError;
    // Source and target can name the same calendar; the contains() check keeps it to one push.
    if (saved.calendarCreated && !createdIn.contains(saved.calendarGuid))
        createdIn.append(saved.calendarGuid);
}

} // namespace CalendarSaveEventDetail

QString CalendarSaveEvent::staticSignature()
{
    return QStringLiteral("CalendarSaveEvent");
}

QString CalendarSaveEvent::signature() const
{
    return staticSignature();
}

QString CalendarSaveEvent::eventName(int eventId)
{
    return eventId == SavedEvent ? QStringLiteral("SavedEvent") : QString();
}

void CalendarSaveEvent::onDoStuff(ProtocolEvent* event)
{
    using namespace CalendarSaveEventDetail;
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        const QJsonObject target = eventParameter(request, QStringLiteral("tgtEvent"));
        const QJsonObject source = eventParameter(request, QStringLiteral("srcEvent"));
        Session* session = event->session();
        Database* db = databaseOf(session);
        if (!db)
            throw DispatchResult::ExecError;
        const QString requester = AccessValidator::requestUserGuid(event);

        // Declared outside the transaction block, so it is still there to send once the block has
        // ended.
        PushBatch pushes(this);
        {
            SqlTransaction transaction(db);
            if (!transaction.isActive())
                throw DispatchResult::ExecError;
            QStringList createdIn;
            {
                Store store(session);
                // A split: the series being split is shortened in the same transaction, so that
                // it never stands unshortened beside its new tail.
                const QString sourceGuid = source.value(QStringLiteral("guid")).toString();
                // With source guid A and a target without a guid, A is saved first and then the
                // new tail. With A in both, the source is skipped, so one event is not saved twice
                // with different content.
                if (!sourceGuid.isEmpty() && sourceGuid != target.value(QStringLiteral("guid")).toString())
                    saveOrRaise(store, source, createdIn);
                saveOrRaise(store, target, createdIn);
            }
            // SavedEvent is queued when no calendar was created; otherwise each new calendar gets
            // a CalendarModified push in its place.
            if (createdIn.isEmpty()) {
                queuePush(PushFactory::build(eventName(SavedEvent), request,
                                             {EventData(QStringLiteral("requestUserGuid"), requester)}),
                          PushToSubscribers);
            }
            // A new calendar changes the calendar list, which the clients reload as a whole.
            for (const QString& calendar : qAsConst(createdIn)) {
                queuePush(PushFactory::build(
                              CalendarSetProperties::eventName(CalendarSetProperties::CalendarModified),
                              EventTarget(CalendarServer::staticName(), CalendarSetProperties::staticSignature()),
                              {EventData(QStringLiteral("guid"), calendar),
                               EventData(QStringLiteral("requestUserGuid"), requester)}),
                          PushToSubscribers);
            }
            // A failed commit jumps to the catch, past pushes.send(), and answers ExecError.
            if (!transaction.commit())
                throw DispatchResult::ExecError;
        }
        pushes.send();
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
