/*
 * Turns a push id into a subscribe or unsubscribe request, and the answer into a signal. The
 * public methods queue a call to their private counterpart on the module's thread; both
 * counterparts meet in sendPushRequest(), which passes the Function value along with the request.
 * response() gets that value back and picks the signal by it. Pushes themselves are ignored here.
 */
#include "pusheventsclient.h"

#include "protocol/eventtarget.h"
#include "protocol/pushevent.h"
#include "protocol/requestfactory.h"
#include "protocol/responseevent.h"
#include "push/pusheventsserver.h"
#include "push/pusheventsubscribe.h"
#include "push/pusheventunsubscribe.h"

#include <QMetaObject>

namespace AppServer {

PushEventsClient::PushEventsClient(const AuthData& auth, Client* client)
    : ClientModule(auth, client)
{
}

void PushEventsClient::subscribe(const QString& pushId)
{
    QMetaObject::invokeMethod(this, [this, pushId] { privateSubscribe(pushId); }, Qt::QueuedConnection);
}

void PushEventsClient::unsubscribe(const QString& pushId)
{
    QMetaObject::invokeMethod(this, [this, pushId] { privateUnsubscribe(pushId); }, Qt::QueuedConnection);
}

void PushEventsClient::privateSubscribe(const QString& pushId)
{
    sendPushRequest(PushEventSubscribe::staticSignature(), pushId, Subscribe);
}

void PushEventsClient::privateUnsubscribe(const QString& pushId)
{
    sendPushRequest(PushEventUnsubscribe::staticSignature(), pushId, Unsubscribe);
}

void PushEventsClient::sendPushRequest(const QString& functionName, const QString& pushId, Function functionId)
{
    EventTarget target(PushEventsServer::staticName(), functionName);
    // The id travels twice: whole in the target, and split up in the parameters.
    target.eventId = pushId;
    QList<EventData> params;
    eventId2Params(&pushId, &params);
    QString guid;
    RequestProtocol* request = RequestFactory::build(target, *auth(), params, guid);
    // Sent at once, not queued again, so a setDone() posted after this call finds it pending.
    sendRequestImpl(request, guid, functionId, DefaultTimeout);
}

void PushEventsClient::eventId2Params(const QString* pushId, QList<EventData>* params)
{
    if (!pushId || !params)
        return;
    QString module;
    QString function;
    QString event;
    // A failed split clears all three parts together, so no half-filled id goes out; the
    // parameters are still appended, with empty texts.
    if (!PushEvent::parseId(pushId, &module, &function, &event)) {
        module = function = event = QLatin1String("");
    }
    params->append(EventData(QStringLiteral("moduleName"), module));
    params->append(EventData(QStringLiteral("functionName"), function));
    params->append(EventData(QStringLiteral("eventName"), event));
}

void PushEventsClient::response(ResponseEvent* event, int functionId)
{
    const EventData& data = event->param(QStringLiteral("eventId"));
    // A null name means the answer has no "eventId" entry; then neither signal is emitted.
    if (data.name.isNull())
        return;
    const QString pushId = data.value.toString();
    if (functionId == Subscribe)
        Q_EMIT sigSubscribed(pushId);
    else if (functionId == Unsubscribe)
        Q_EMIT sigUnsubscribed(pushId);
}

void PushEventsClient::pushEvent(PushEvent* event, QString id)
{
    Q_UNUSED(event)
    Q_UNUSED(id)
}

} // namespace AppServer
