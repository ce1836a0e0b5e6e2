/*
 * Answers a request for an object's date event: the shared parameter check and the read check come
 * first, then the store finds the linked event and reads its properties. A refusal is a thrown
 * response code, so success and refusal meet at the one sigDone at the end.
 */
#include "controllinggetdate.h"

#include "access/accessvalidator.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "session/session.h"
#include "timetracking/controllingserversharedfunctionality.h"

#include <QJsonObject>

namespace AppServer {

ControllingGetDate::ControllingGetDate(int eventType)
    : ControllingDateFunction(eventType)
{
}

void ControllingGetDate::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        const QString source = requiredSource(request, result);
        Session* session = event->session();
        // An empty guid is refused like an unreadable object, before the validator is asked.
        if (source.isEmpty() || !AccessValidator::instance()->hasContextAccess(session, source, AccessTypeIds::ReadContext))
            throw DispatchResult::AccessDenied;

        ControllingServer::SharedFunctionality store(session);
        const QString eventGuid = store.getDateEvent(m_eventType, source);
        // Without an event no data is created, yet the answer is still OK.
        if (!eventGuid.isEmpty())
            result->createData(QStringLiteral("event"))
                .setValue(store.getEventProperties(m_eventType, eventGuid).toVariantMap());
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
