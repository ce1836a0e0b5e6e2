/*
 * Answers whether one link could be written, without writing it. A request passes through the
 * reading of its parameters, the access checks on both ends and then the store's own test. A
 * failure on the way is thrown as a response code, which the catch block turns into the code of
 * the answer, so both paths meet at the single sigDone.
 */
#include "linktest.h"

#include "access/accessvalidator.h"
#include "links/linkrequest.h"
#include "links/linkserver.h"
#include "protocol/requestevent.h"
#include "session/session.h"

namespace AppServer {

QString LinkTest::staticSignature()
{
    return QStringLiteral("LinkTest");
}

QString LinkTest::signature() const
{
    return staticSignature();
}

void LinkTest::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        const LinkServerQueryType type = LinkRequest::requiredLinkType(request);
        const QString srcGuid = LinkRequest::requiredText(request, QStringLiteral("srcGuid"));
        const QString tgtGuid = LinkRequest::requiredText(request, QStringLiteral("tgtGuid"));

        Session* session = event->session();
        if (!session || !session->database())
            throw DispatchResult::ExecError;
        AccessValidator* validator = AccessValidator::instance();
        if (!validator->validateAccess(request, srcGuid) || !validator->validateAccess(request, tgtGuid))
            throw DispatchResult::AccessDenied;
        // The filter gets one guid at a time, so an empty list means that this very entity was
        // dropped. Asked for both ends together, it would still return something when only one of
        // them is writable.
        if (validator->contextAccessFilter(session, {srcGuid}, LinkRequest::WriteContext).isEmpty()
            || validator->contextAccessFilter(session, {tgtGuid}, LinkRequest::WriteContext).isEmpty())
            throw DispatchResult::AccessDenied;

        QString conflictingGuid;
        bool allowed = false;
        {
            // The block ends the store's life, and with it the database lock, before the answer is
            // built and emitted.
            LinkServer::SharedFunctionality store(session);
            allowed = store.canLink(srcGuid, tgtGuid, type, conflictingGuid);
        }
        if (!allowed) {
            // Every refusal names the entity in the way; a refusal without one means that a
            // statement failed, and an empty conflict would tell the client "no conflict".
            if (conflictingGuid.isEmpty())
                throw DispatchResult::ExecError;
            result->createData(QStringLiteral("conflictingGuid")).setValue(conflictingGuid);
        }
        // The three parameters go back as the raw request values, so the client sees the link type
        // name it sent rather than the parsed type.
        result->createData(QStringLiteral("linkType")).setValue(request->param(QStringLiteral("linkType")).value);
        result->createData(QStringLiteral("srcGuid")).setValue(request->param(QStringLiteral("srcGuid")).value);
        result->createData(QStringLiteral("tgtGuid")).setValue(request->param(QStringLiteral("tgtGuid")).value);
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
