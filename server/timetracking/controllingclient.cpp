/*
 * Translates typed calls about planning dates into requests to the controlling module, and its
 * answers and pushes back into signals. Each request is sent with a Function value, which comes
 * back in response() and selects the signal to emit. Pushes take a second path: the constructor
 * maps function and event name to a PushMapping value, and pushEvent() resolves the incoming id to
 * it. The names come from the server classes' own static methods, so both sides stay in step.
 */
#include "controllingclient.h"

#include "protocol/pushevent.h"
#include "protocol/responseevent.h"
#include "timetracking/controllinggetduedate.h"
#include "timetracking/controllinggetestimatedstartdate.h"
#include "timetracking/controllinglistdateevents.h"
#include "timetracking/controllingserver.h"
#include "timetracking/controllingsetduedate.h"
#include "timetracking/controllingsetestimatedstartdate.h"

#include "foundation/datetimeutils.h"

namespace AppServer {

ControllingClient::ControllingClient(const AuthData& auth, Client* client)
    : ClientModule(auth, client)
{
    // Both set functions use the same event name, so only the function signature tells the two
    // pushes apart.
    const QString modified = ControllingSetDate::eventName(ControllingSetDate::Modified);
    registerPushMapping(ControllingSetDueDate::staticSignature(), modified, DueDateModifiedPush);
    registerPushMapping(ControllingSetEstimatedStartDate::staticSignature(), modified,
                        EstimatedStartDateModifiedPush);
}

QStringList ControllingClient::pushIds()
{
    const QString module = ControllingServer::staticName();
    const QString modified = ControllingSetDate::eventName(ControllingSetDate::Modified);
    // Signature and event name must be the ones registered in the constructor; otherwise a push
    // would be received but resolve to no known mapping.
    return {PushEvent::makeId(module, ControllingSetEstimatedStartDate::staticSignature(), modified),
            PushEvent::makeId(module, ControllingSetDueDate::staticSignature(), modified)};
}

QList<EventData> ControllingClient::setDateParams(const QString& objectGuid, const QString& eventGuid,
                                                  const QDateTime& dateTime, const QString& eventName)
{
    // With object "A", no event, an invalid date and a null name, the list holds this one entry,
    // which is the request to clear the date.
    QList<EventData> params{EventData(QStringLiteral("srcObjGuid"), objectGuid)};
    if (!eventGuid.isEmpty())
        params << EventData(QStringLiteral("eventGuid"), eventGuid);
    // For example, 2024-05-01 09:30 at UTC+2 is sent as "2024-05-01 07:30:00".
    if (dateTime.isValid())
        params << EventData(QStringLiteral("dateTime"), utcDateTimeToString(dateTime.toUTC()));
    // Tests for null, not for empty: QString() leaves the name out, while "" is sent as a name.
    if (!eventName.isNull())
        params << EventData(QStringLiteral("eventName"), eventName);
    return params;
}

QList<EventData> ControllingClient::listByDateParams(const QDate& date)
{
    // The day is the caller's local one: at UTC+1, 2024-03-10 becomes "2024-03-09 23:00:00".
    // startOfDay also copes with days whose midnight is skipped by a clock change, where it gives
    // the first moment that exists.
    const QDateTime start = date.isValid() ? date.startOfDay(Qt::LocalTime).toUTC() : QDateTime();
    return {EventData(QStringLiteral("filterDateTime"), utcDateTimeToString(start))};
}

void ControllingClient::getEstimatedStartDate(const QString& objectGuid)
{
    const QList<EventData> params{EventData(QStringLiteral("srcObjGuid"), objectGuid)};
    // The Function value must match the server function named in the template arguments, since
    // response() decides by it alone how to read the answer.
    sendRequest<ControllingServer, ControllingGetEstimatedStartDate>(GetEstimatedStartDate, &params, nullptr,
                                                                     DefaultTimeout);
}

void ControllingClient::setEstimatedStartDate(const QString& objectGuid, const QString& eventGuid,
                                              const QDateTime& dateTime, const QString& eventName)
{
    const QList<EventData> params = setDateParams(objectGuid, eventGuid, dateTime, eventName);
    sendRequest<ControllingServer, ControllingSetEstimatedStartDate>(SetEstimatedStartDate, &params, nullptr,
                                                                     DefaultTimeout);
}

void ControllingClient::getDueDate(const QString& objectGuid)
{
    const QList<EventData> params{EventData(QStringLiteral("srcObjGuid"), objectGuid)};
    sendRequest<ControllingServer, ControllingGetDueDate>(GetDueDate, &params, nullptr, DefaultTimeout);
}

void ControllingClient::setDueDate(const QString& objectGuid, const QString& eventGuid, const QDateTime& dateTime,
                                   const QString& eventName)
{
    const QList<EventData> params = setDateParams(objectGuid, eventGuid, dateTime, eventName);
    sendRequest<ControllingServer, ControllingSetDueDate>(SetDueDate, &params, nullptr, DefaultTimeout);
}

void ControllingClient::listDateEvents(const QDate& date)
{
    const QList<EventData> params = listByDateParams(date);
    // Both overloads call the same server function under the same id; the parameter name,
    // "filterDateTime" or "filterName", tells it which filter to apply. Their answers arrive
    // through the same signal, which does not say which filter was used.
    sendRequest<ControllingServer, ControllingListDateEvents>(ListDateEvents, &params, nullptr, DefaultTimeout);
}

void ControllingClient::listDateEvents(const QString& name)
{
    const QList<EventData> params{EventData(QStringLiteral("filterName"), name)};
    sendRequest<ControllingServer, ControllingListDateEvents>(ListDateEvents, &params, nullptr, DefaultTimeout);
}

void ControllingClient::response(ResponseEvent* event, int functionId)
{
    // Function and PushMapping values overlap, for instance 0 in both, so answers and pushes need
    // their separate switches.
    switch (functionId) {
    case GetEstimatedStartDate:
        // A missing "event" converts to an empty map and so to an empty object, the sign for no
        // date.
        Q_EMIT sigGetEstimatedStartDate(QJsonObject::fromVariantMap(event->param(QStringLiteral("event")).value.toMap()));
        break;
    case SetEstimatedStartDate:
        // No data is read from the answer to a set request; its arrival is the confirmation.
        Q_EMIT sigEstimatedStartDateSet();
        break;
    case GetDueDate:
        Q_EMIT sigGetDueDate(QJsonObject::fromVariantMap(event->param(QStringLiteral("event")).value.toMap()));
        break;
    case SetDueDate:
        Q_EMIT sigDueDateSet();
        break;
    case ListDateEvents:
        // A missing "eventList" yields an empty array, so the signal is emitted even when nothing
        // was found.
        Q_EMIT sigDateEventList(QJsonArray::fromVariantList(event->param(QStringLiteral("eventList")).value.toList()));
        break;
    default:
        break;
    }
}

void ControllingClient::pushEvent(PushEvent* event, QString pushId)
{
    // The push supplies only the guid of the changed object to the signals; a receiver that needs
    // the new date has to request it.
    const QString source = event->param(QStringLiteral("srcObjGuid")).value.toString();
    switch (resolvePushMapping(pushId)) {
    case EstimatedStartDateModifiedPush:
        Q_EMIT sigPushEstimatedStartDateModified(source);
        break;
    case DueDateModifiedPush:
        Q_EMIT sigPushDueDateModified(source);
        break;
    // Ids outside the two mappings are dropped without a signal.
    default:
        break;
    }
}

} // namespace AppServer
