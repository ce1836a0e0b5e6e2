/*
 * Creates a user entity together with its implicit group in one transaction, then tells the
 * subscribers and answers with the new guid. A step that fails throws a response code, which skips
 * the remaining steps, so the answer then carries the code, in some cases a message, but no guid.
 * The push is queued inside the transaction and sent after the commit, so a subscriber that reads
 * the user on receiving it finds committed data.
 */
#include "usercreate.h"

#include "access/accessvalidator.h"
#include "db/sqltransaction.h"
#include "protocol/pushfactory.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "schema/sqlutil.h"
#include "session/session.h"
#include "users/userserver.h"

namespace AppServer {

QString UserCreate::staticSignature()
{
    return QStringLiteral("UserCreate");
}

QString UserCreate::signature() const
{
    return staticSignature();
}

QString UserCreate::eventName(int eventId)
{
    return eventId == UserCreated ? QStringLiteral("UserCreated") : QString();
}

void UserCreate::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        if (!AccessValidator::instance()->validateAccess(event, AccessTypeIds::WriteUser))
            throw DispatchResult::AccessDenied;
        Session* session = event->session();
        if (!session || !session->database())
            throw DispatchResult::ExecError;

        // Declared outside the inner block because it must outlive the transaction: send comes
        // after the commit, and a throw before that never reaches it.
        PushBatch pushes(this);
        QString guid;
        {
            SqlTransaction transaction(session->database());
            if (!transaction.isActive())
                throw DispatchResult::ExecError;
            // An empty guid is the sign of failure, tested before the group step, which needs the
            // guid of the new user.
            guid = Utility::SqlUtil(session).createEntity(session, EntityTypeIds::User);
            if (guid.isEmpty()) {
                result->message = QStringLiteral("User creation failed");
                throw DispatchResult::ExecError;
            }
            // A user without its implicit group could never be given rights.
            if (!UserServer::SharedFunctionality(session).ensureImplicitUserGroup(session, guid)) {
                result->message = QStringLiteral("User group creation failed");
                throw DispatchResult::ExecError;
            }
            queuePush(PushFactory::build(eventName(UserCreated), request,
                                         {EventData(QStringLiteral("guid"), guid),
                                          EventData(QStringLiteral("requestUserGuid"),
                                                    AccessValidator::requestUserGuid(event))}),
                      PushToSubscribers);
            if (!transaction.commit())
                throw DispatchResult::ExecError;
        }
        pushes.send();
        // Set only after the commit, so a failed commit can't report the guid of a user that was
        // not stored.
        result->createData(QStringLiteral("guid")).setValue(guid);
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
