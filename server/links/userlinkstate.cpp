/*
 * Sets or clears one link between an object and the requesting user, as described by a Kind that
 * fixes the link type, the user's end and the names on the wire. The apply method checks the
 * request and writes the answer, while setLink does the database work and the push. Link and stamp
 * share one transaction, and the push is queued inside it but sent only after the commit. Failures
 * travel as thrown response codes up to the catch in apply.
 */
#include "userlinkstate.h"

#include "access/accessvalidator.h"
#include "db/sqltransaction.h"
#include "functions/serverfunction.h"
#include "links/linkserver.h"
#include "protocol/pushfactory.h"
#include "protocol/pushprotocol.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "schema/sqlutil.h"
#include "session/session.h"

namespace AppServer {

UserLinkState::UserLinkState(const Kind& kind)
    : m_kind(kind)
{
}

void UserLinkState::apply(ServerFunction* function, RequestEvent* request, DispatchResult* result) const
{
    try {
        const QString guid = ServerFunction::getStringParameter(QStringLiteral("guid"), request, result);
        // Only a null text counts as absent here; an empty one goes on to the check for a live
        // entity.
        if (guid.isNull())
            throw DispatchResult::ParameterError;
        const QVariant stateParam = request->param(m_kind.stateName).value;
        // Validity is tested, not truth, because false is a proper state that asks for the link to
        // be removed.
        if (!stateParam.isValid()) {
            result->message = QStringLiteral("Missing state");
            throw DispatchResult::ParameterError;
        }
        Session* session = request->session();
        Database* db = databaseOf(session);
        if (!db)
            throw DispatchResult::ExecError;
        if (!Utility::SqlUtil(db).isLiveEntity(guid, m_kind.entityType))
            throw DispatchResult::ParameterError;
        // Reading is enough: the link is the user's own matter.
        if (!AccessValidator::instance()->hasContextAccess(session, guid, AccessTypeIds::ReadContext))
            throw DispatchResult::AccessDenied;
        setLink(function, request, guid, AccessValidator::requestUserGuid(request), stateParam.toBool());
        result->createData(QStringLiteral("guid")).setValue(guid);
        result->createData(m_kind.stateName).setValue(stateParam);
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
}

void UserLinkState::setLink(ServerFunction* function, RequestEvent* request, const QString& guid,
                            const QString& user, bool linked) const
{
    Session* session = request->session();
    // With UserIsSource, user U and object G give the link U to G; with UserIsTarget the same pair
    // gives G to U. Adding and removing both use these two names, so they address the same row.
    const QString source = m_kind.userEnd == UserIsSource ? user : guid;
    const QString target = m_kind.userEnd == UserIsSource ? guid : user;
    // Declared outside the transaction's block so that it outlives the transaction. A throw from
    // inside the block skips send.
    ServerFunction::PushBatch pushes(function);
    {
        SqlTransaction transaction(databaseOf(session));
        if (!transaction.isActive())
            throw DispatchResult::ExecError;
        {
            LinkServer::SharedFunctionality links(databaseOf(session));
            // Writing a present link again counts as written; a link the store refuses leaves
            // the state unset.
            const bool changed = linked
                                     ? links.addLinks(m_kind.linkType, source, {target}).second == QStringList{target}
                                     : links.removeLinks(m_kind.linkType, source, {target}).first;
            if (!changed)
                throw DispatchResult::ExecError;
        }
        Utility::SqlUtil(session).touchEntity(guid, user, m_kind.touchPrivately);
        PushProtocol* push = PushFactory::build(m_kind.pushEventName, request,
                                                {EventData(QStringLiteral("guid"), guid),
                                                 EventData(m_kind.stateName, linked)});
        // Without this narrowing the push would not be limited to the user whose state changed.
        push->setRecipients({user});
        ServerFunction::queuePush(push, ServerFunction::PushToSubscribers);
        if (!transaction.commit())
            throw DispatchResult::ExecError;
    }
    pushes.send();
}

} // namespace AppServer
