/*
 * Handles a request by adding or removing the "favorite" link between the requesting user and one
 * message. Parameters are checked first, then liveness, read access and the link change share one
 * transaction. After the commit a push is queued, the response filled and the batch sent. Every
 * refusal is a thrown response code, so success and failure both end at the same sigDone.
 */
#include "mailsetfavorite.h"

#include "access/accessvalidator.h"
#include "db/sqltransaction.h"
#include "links/linkserver.h"
#include "messaging/mailserversharedfunctionality.h"
#include "protocol/pushfactory.h"
#include "protocol/pushprotocol.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "session/session.h"

namespace AppServer {

QString MailSetFavorite::staticSignature()
{
    return QStringLiteral("MailSetFavorite");
}

QString MailSetFavorite::signature() const
{
    return staticSignature();
}

QString MailSetFavorite::eventName(int eventId)
{
    return eventId == FavoriteStateChanged ? QStringLiteral("FavoriteStateChanged") : QString();
}

void MailSetFavorite::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        const QVariant guidParam = request->param(QStringLiteral("guid")).value;
        // Only presence is tested here; a guid that is present but names nothing is turned down by
        // isLiveMail below.
        if (!guidParam.isValid()) {
            result->message = QStringLiteral("Missing guid");
            throw DispatchResult::ParameterError;
        }
        const QVariant stateParam = request->param(QStringLiteral("favoriteState")).value;
        if (!stateParam.isValid()) {
            result->message = QStringLiteral("Missing state");
            throw DispatchResult::ParameterError;
        }
        const QString guid = guidParam.toString();
        // Follows QVariant's conversion: the texts "0" and "false" give false, and a text such as
        // "yes" gives true.
        const bool favorite = stateParam.toBool();
        Session* session = event->session();
        if (!session || !session->database())
            throw DispatchResult::ExecError;
        const QString requester = AccessValidator::requestUserGuid(event);

        // Declared outside the transaction's block so that it outlives it: the push queued inside
        // waits for send() below, and a throw skips that call.
        PushBatch pushes(this);
        {
            SqlTransaction transaction(session->database());
            if (!transaction.isActive())
                throw DispatchResult::ExecError;
            const MailServer::SharedFunctionality store(session);
            // Must precede the access check: mayReadMail is also false for a deleted or unknown
            // message, which would then answer AccessDenied instead of ParameterError.
            if (!store.isLiveMail(guid))
                throw DispatchResult::ParameterError;
            if (!store.mayReadMail(requester, guid))
                throw DispatchResult::AccessDenied;
            bool changed = false;
            {
                LinkServer::SharedFunctionality links(session->database());
                // A false first ends in ExecError, so it has to report success rather than a newly
                // changed link if a repeated state is to answer OK.
                changed = favorite ? links.addLinks(LinkTypeIds::Favorite, requester, {guid}).first
                                   : links.removeLinks(LinkTypeIds::Favorite, requester, {guid}).first;
            }
            // The commit is attempted only after a successful link change.
            if (!changed || !transaction.commit())
                throw DispatchResult::ExecError;
            PushProtocol* push = PushFactory::build(eventName(FavoriteStateChanged), request,
                                                    {EventData(QStringLiteral("guid"), guid),
                                                     EventData(QStringLiteral("favoriteState"), favorite)});
            push->setRecipients({requester});
            queuePush(push, PushToSubscribers);
        }
        result->createData(QStringLiteral("guid")).setValue(guid);
        // Returns the value as received, while the push carries the bool: a state sent as 1 comes
        // back as 1 and is pushed as true.
        result->createData(QStringLiteral("favoriteState")).setValue(stateParam);
        result->setResponseCode(DispatchResult::OK);
        pushes.send();
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
