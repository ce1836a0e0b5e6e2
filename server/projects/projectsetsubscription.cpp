#include "projectsetsubscription.h"

#include "access/accessvalidator.h"
#include "db/sqltransaction.h"
#include "db/sqlutil.h"
#include "links/linkserver.h"
#include "projects/projectserver.h"
#include "protocol/pushfactory.h"
#include "protocol/pushprotocol.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "session/session.h"

namespace AppServer {

QString ProjectSetSubscription::staticSignature()
{
    return QStringLiteral("ProjectSetSubscription");
}

QString ProjectSetSubscription::signature() const
{
    return staticSignature();
}

QString ProjectSetSubscription::eventName(int eventId)
{
    return eventId == SubscriptionStateChanged ? QStringLiteral("SubscriptionStateChanged") : QString();
}

void ProjectSetSubscription::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        const QString guid = getStringParameter(QStringLiteral("guid"), request, result);
        if (guid.isNull())
            throw DispatchResult::ParameterError;
        const QVariant stateParam = request->param(QStringLiteral("subscriptionState")).value;
        if (!stateParam.isValid()) {
            result->message = QStringLiteral("Missing state");
            throw DispatchResult::ParameterError;
        }
        const bool subscribed = stateParam.toBool();
        Session* session = event->session();
        Database* db = databaseOf(session);
        if (!db)
            throw DispatchResult::ExecError;
        if (!Utility::SqlUtil(db).isLiveEntity(guid, ProjectServer::ProjectEntityType))
            throw DispatchResult::ParameterError;
        // Reading is enough: every reader may follow a project.
        if (!AccessValidator::instance()->hasContextAccess(session, guid, AccessTypeIds::ReadContext))
            throw DispatchResult::AccessDenied;
        const QString requester = AccessValidator::requestUserGuid(event);

        PushBatch pushes(this);
        {
            SqlTransaction transaction(db);
            if (!transaction.isActive())
                throw DispatchResult::ExecError;
            bool linked = false;
            {
                LinkServer::SharedFunctionality links(db);
                linked = subscribed ? links.addLinks(LinkTypeIds::Subscription, guid, {requester}).first
                                    : links.removeLinks(LinkTypeIds::Subscription, guid, {requester}).first;
            }
            if (!linked)
                throw DispatchResult::ExecError;
            Utility::SqlUtil(session).touchEntity(guid, requester, false);
            PushProtocol* push = PushFactory::build(eventName(SubscriptionStateChanged), request,
                                                    {EventData(QStringLiteral("guid"), guid),
                                                     EventData(QStringLiteral("subscriptionState"), subscribed)});
            // Only the requester's own sessions learn of it.
            push->setRecipients({requester});
            queuePush(push, PushToSubscribers);
            if (!transaction.commit())
                throw DispatchResult::ExecError;
        }
        pushes.send();
        result->createData(QStringLiteral("guid")).setValue(guid);
        result->createData(QStringLiteral("subscriptionState")).setValue(stateParam);
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
