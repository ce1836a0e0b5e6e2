/*
 * Adds an action to an object in three stages: check, write, announce. onDoStuff tests the parent,
 * the value and the write right before it writes anything, then creates the entity, its properties
 * and its link to the parent in one transaction, and sends the push once that is committed. A
 * failed step throws a ResponseCode, which the catch at the end puts into the result, so success
 * and refusal leave through the same sigDone.
 */
#include "actioncreate.h"

#include "access/accessvalidator.h"
#include "actions/actionserver.h"
#include "actions/actionserversharedfunctionality.h"
#include "db/sqltransaction.h"
#include "links/linkserver.h"
#include "protocol/pushfactory.h"
#include "protocol/pushprotocol.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "schema/sqlutil.h"
#include "session/session.h"

namespace AppServer {

QString ActionCreate::staticSignature()
{
    return QStringLiteral("ActionCreate");
}

QString ActionCreate::signature() const
{
    return staticSignature();
}

QString ActionCreate::eventName(int eventId)
{
    return eventId == ActionCreated ? QStringLiteral("ActionCreated") : QString();
}

void ActionCreate::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    using Store = ActionServer::SharedFunctionality;
    // Made before the try block because both the steps inside it and the catch fill it in.
    auto* result = new DispatchResult(event);
    try {
        const QString parentGuid = getStringParameter(QStringLiteral("parentObjGuid"), request, result);
        // A null text stands for an absent parameter; one that is merely empty goes on to the live
        // check below.
        if (parentGuid.isNull())
            throw DispatchResult::ExecError;
        Session* session = event->session();
        Database* db = databaseOf(session);
        if (!db)
            throw DispatchResult::ExecError;
        // This comes before the right check, so a parent that does not exist answers
        // ParameterError whatever rights the requester has.
        if (!Utility::SqlUtil(session).isLiveEntity(parentGuid))
            throw DispatchResult::ParameterError;
        const QString name = request->param(QStringLiteral("name")).value.toString();
        const QVariant valueParam = request->param(QStringLiteral("value")).value;
        qint64 value = 0;
        // An absent value keeps the 0 set above, while a present one such as "abc" is refused
        // before anything is written.
        if (valueParam.isValid() && !Store::toWholeNumber(valueParam, &value))
            throw DispatchResult::ParameterError;
        if (!AccessValidator::instance()->mayWriteObject(event, parentGuid))
            throw DispatchResult::AccessDenied;

        // Declared outside the transaction's block so that it outlives the transaction: the push
        // is queued inside, but leaves only with send() after the commit. A throw in between skips
        // send().
        PushBatch pushes(this);
        QString guid;
        {
            // Leaving this block by a throw destroys the transaction uncommitted, which takes back
            // the entity, its properties and its link together.
            SqlTransaction transaction(db);
            if (!transaction.isActive())
                throw DispatchResult::ExecError;
            guid = Utility::SqlUtil(session).createEntity(session, Store::ActionEntityType);
            if (guid.isEmpty()) {
                result->message = QStringLiteral("Action creation failed");
                throw DispatchResult::ExecError;
            }
            {
                // An action without its name is still an action: the outcomes are not checked.
                PropertyAccess access(session, Store::ActionBundleId, guid, PropertyAccess::Local);
                if (!name.isEmpty())
                    access.writeValue(PropertyIds::Name, name);
                // Written even when it is 0, unlike an empty name.
                access.writeValue(PropertyIds::Value, value);
            }
            {
                LinkServer::SharedFunctionality links(session);
                // Only a returned list of exactly this guid counts as linked. Without the link the
                // action would have no source object, and ActionDelete and ActionGetProperties
                // would answer AccessDenied for it, so the whole creation is given up.
                if (links.addLinks(LinkTypeIds::Child, parentGuid, {guid}).second != QStringList{guid}) {
                    result->message = QStringLiteral("Linking action to source failed");
                    throw DispatchResult::ExecError;
                }
            }
            const QList<EventData> data{
                EventData(QStringLiteral("guid"), guid),
                EventData(QStringLiteral("requestUserGuid"), AccessValidator::requestUserGuid(event)),
                EventData(QStringLiteral("parentObjGuid"), parentGuid),
            };
            queuePush(PushFactory::build(eventName(ActionCreated), request, data), PushToSubscribers);
            if (!transaction.commit())
                throw DispatchResult::ExecError;
        }
        // Sent after the commit so that a client which reads the action as soon as the push
        // arrives finds its rows.
        pushes.send();
        result->createData(QStringLiteral("guid")).setValue(guid);
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        // Only the code is set here; a message stored before the throw stays in the answer.
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
