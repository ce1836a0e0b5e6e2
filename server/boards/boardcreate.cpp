/*
 * Creates a board on request and answers with its guid. The slot turns away a context-bound
 * requester, a session without database and an unusable parent before it builds the creation
 * helper. That helper then gets the event name to push and a callback that hangs the new board
 * below its parent. Each refusal is thrown as a response code and ends in the one catch, so
 * success and refusal share the same sigDone.
 */
#include "boardcreate.h"

#include "access/accessvalidator.h"
#include "boards/boardserver.h"
#include "functions/entitycreation.h"
#include "links/linkserver.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "schema/propertyaccess.h"
#include "schema/sqlutil.h"
#include "session/session.h"

namespace AppServer {

QString BoardCreate::staticSignature()
{
    return QStringLiteral("BoardCreate");
}

QString BoardCreate::signature() const
{
    return staticSignature();
}

QString BoardCreate::eventName(int eventId)
{
    return eventId == BoardCreated ? QStringLiteral("BoardCreated") : QString();
}

void BoardCreate::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        // Comes before the parent lookup, so a context-bound user gets AccessDenied even for a
        // parent guid that names nothing.
        if (BoardServer::isContextBound(event))
            throw DispatchResult::AccessDenied;
        if (!databaseOf(event->session()))
            throw DispatchResult::ExecError;
        const QString parentGuid = request->param(QStringLiteral("parentGuid")).value.toString();
        const DispatchResult::ResponseCode parentCheck = checkParent(request, parentGuid);
        if (parentCheck != DispatchResult::OK)
            throw parentCheck;
        EntityCreation creation(request, BoardServer::BoardBundle, BoardServer::BoardEntityType);
        creation.readRequestedValues();
        // Checked before anything is written: a refused name leaves no board behind.
        if (!creation.requestedAccess().selectionIsRemoteWritable())
            throw DispatchResult::ParameterError;
        // A board's only default is its place below the parent.
        const auto linkToParent = [&parentGuid](Session* session, const QString& guid) {
            // True here means there was nothing to link, not that a link was made: a board without
            // parent is complete.
            if (parentGuid.isEmpty())
                return true;
            LinkServer::SharedFunctionality links(session);
            // Success needs the returned list to hold exactly the new guid; an empty or longer
            // list makes the callback report failure.
            return links.addLinks(LinkTypeIds::Child, parentGuid, {guid}).second == QStringList{guid};
        };
        const QString guid = creation.create(this, eventName(BoardCreated), linkToParent, result,
                                             QStringLiteral("Failed to create board"));
        result->createData(QStringLiteral("guid")).setValue(guid);
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

DispatchResult::ResponseCode BoardCreate::checkParent(RequestEvent* request, const QString& parentGuid)
{
    if (parentGuid.isEmpty())
        return DispatchResult::OK;
    Session* session = request->session();
    // Existence is asked before the right, so AccessDenied is only given for a live parent. No
    // entity type is passed, unlike in BoardDelete, because the parent need not be a board.
    if (!Utility::SqlUtil(session).isLiveEntity(parentGuid))
        return DispatchResult::ParameterError;
    if (!AccessValidator::instance()->mayWriteObject(request, parentGuid))
        return DispatchResult::AccessDenied;
    return DispatchResult::OK;
}

} // namespace AppServer
