#include "tasksetactive.h"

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

QString TaskSetActive::staticSignature()
{
    return QStringLiteral("TaskSetActive");
}

QString TaskSetActive::signature() const
{
    return staticSignature();
}

QString TaskSetActive::eventName(int eventId)
{
    return eventId == ActiveStateChanged ? QStringLiteral("ActiveStateChanged") : QString();
}

void TaskSetActive::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        const QString guid = getStringParameter(QStringLiteral("guid"), request, result);
        if (guid.isNull())
            throw DispatchResult::ParameterError;
        const QVariant stateParam = request->param(QStringLiteral("activeState")).value;
        if (!stateParam.isValid()) {
            result->message = QStringLiteral("Missing state");
            throw DispatchResult::ParameterError;
        }
        const bool active = stateParam.toBool();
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
                const bool changed = active
                                         ? links.addLinks(LinkTypeIds::Favorite, user, {guid}).second == QStringList{guid}
                                         : links.removeLinks(LinkTypeIds::Favorite, user, {guid}).first;
                if (!changed)
                    throw DispatchResult::ExecError;
            }
            // Being active is the user's own matter: only its private record changes.
            Utility::SqlUtil(session).touchEntity(guid, user, true);
            PushProtocol* push = PushFactory::build(eventName(ActiveStateChanged), request,
                                                    {EventData(QStringLiteral("guid"), guid),
                                                     EventData(QStringLiteral("activeState"), active)});
            push->setRecipients({user});
            queuePush(push, PushToSubscribers);
            if (!transaction.commit())
                throw DispatchResult::ExecError;
        }
        pushes.send();
        result->createData(QStringLiteral("guid")).setValue(guid);
        result->createData(QStringLiteral("activeState")).setValue(stateParam);
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
