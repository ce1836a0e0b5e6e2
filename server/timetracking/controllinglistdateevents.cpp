/*
 * Turns the date or name filter of a request into one listing from the date-event store and sends
 * that back. The filters are read first, then the database is checked, and a listing flagged as
 * failed becomes an ExecError. Success and thrown codes meet at the one sigDone at the end.
 */
#include "controllinglistdateevents.h"

#include "protocol/requestevent.h"
#include "session/session.h"
#include "timetracking/controllingserversharedfunctionality.h"

#include <QJsonArray>

namespace AppServer {

QString ControllingListDateEvents::staticSignature()
{
    return QStringLiteral("ControllingListDateEvents");
}

QString ControllingListDateEvents::signature() const
{
    return staticSignature();
}

void ControllingListDateEvents::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        ControllingServer::SharedFunctionality::EnumerateDateEventsParameters parameters;
        parameters.dateTime = getDateTimeParameter(QStringLiteral("filterDateTime"), request, result);
        parameters.name = getStringParameter(QStringLiteral("filterName"), request, result);
        // One filter is enough, so neither absence is an error until both have been read.
        if (parameters.dateTime.isNull() && parameters.name.isNull())
            throw DispatchResult::ParameterError;
        Session* session = event->session();
        if (!databaseOf(session))
            throw DispatchResult::ExecError;

        // Declared outside the block because the listing has to outlive the store that fills it.
        QPair<bool, QJsonArray> listing;
        {
            ControllingServer::SharedFunctionality store(session);
            listing = store.enumerateDateEvents(parameters);
        }
        if (!listing.first)
            throw DispatchResult::ExecError;
        result->createData(QStringLiteral("eventList")).setValue(listing.second.toVariantList());
        // Reading an absent filter can leave a "Missing ..." text in result although the other
        // filter was given; a successful answer must not carry it.
        result->message = QString(QLatin1String(""));
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
