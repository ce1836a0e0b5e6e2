#include "tasksetsubscription.h"

#include "access/accessvalidator.h"
#include "db/sqltransaction.h"
#include "db/sqlutil.h"
#include "links/linkserver.h"
#include "protocol/pushfactory.h"
#include "protocol/pushprotocol.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "session/session.h"
#include "tasks/taskserver.h"

namespace AppServer {

QString TaskSetSubscription::staticSignature()
{
    return QStringLiteral("TaskSetSubscription");
}

QString TaskSetSubscription::signature() const
{
    return staticSignature();
}

QString TaskSetSubscription::eventName(int eventId)
{
    return eventId == SubscriptionStateChanged ? QStringLiteral("SubscriptionStateChanged") : QString();
}

void TaskSetSubscription::onDoStuff(ProtocolEvent* event)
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
        if (!Utility::SqlUtil(db).isLiveEntity(guid, TaskServer::TaskEntityType))
            throw DispatchResult::ParameterError;
        if (!AccessValidator::instance()->hasContextAccess(session, guid, AccessTypeIds::ReadContext))
            throw DispatchResult::AccessDenied;
        const QString user = AccessValidator::requestUserGuid(event);

        PushBatch pushes(this);
        {
            SqlTransaction transaction(db);
            if (!transaction.isActive())
                throw DispatchResult::ExecError;
            {
                LinkServer::SharedFunctionality links(db);
                // A subscription links the task to the user.
                const bool changed = subscribed
                                         ? links.addLinks(LinkTypeIds::Subscription, guid, {user}).second == QStringList{user}
                                         : links.removeLinks(LinkTypeIds::Subscription, guid, {user}).first;
                if (!changed)
                    throw DispatchResult::ExecError;
            }
            Utility::SqlUtil(session).touchEntity(guid, user, false);
            PushProtocol* push = PushFactory::build(eventName(SubscriptionStateChanged), request,
                                                    {EventData(QStringLiteral("guid"), guid),
                                                     EventData(QStringLiteral("subscriptionState"), subscribed)});
            push->setRecipients({user});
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
