#include "filedelete.h"

#include "fileserver.h"
#include "ifilehandler.h"

#include "access/accessvalidator.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "session/session.h"

namespace AppServer {

FileDelete::FileDelete() = default;

FileDelete::~FileDelete() = default;

QString FileDelete::staticSignature()
{
    return QStringLiteral("FileDelete");
}

QString FileDelete::signature() const
{
    return staticSignature();
}

QString FileDelete::eventName(int eventId)
{
    return eventId == FileDeleted ? QStringLiteral("FileDeleted") : QString();
}

void FileDelete::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        // A missing guid is answered like any missing parameter, so the client need not wait
        // for its time-out.
        const QString guid = getStringParameter(QStringLiteral("guid"), request, result);
        if (guid.isNull())
            throw DispatchResult::ParameterError;
        Session* session = request->session();
        if (!session || !session->database())
            throw DispatchResult::ExecError;

        FileServer::SharedFunctionality::Attachment attachment;
        const DispatchResult::ResponseCode found =
            FileServer::SharedFunctionality(session).attachmentOf(guid, &attachment);
        if (found != DispatchResult::OK)
            throw found;

        AccessValidator* validator = AccessValidator::instance();
        // One's own user (its picture, its attachments) needs no right to write users.
        if (attachment.parentGuid != session->userGuid() && !validator->validateAccess(request, attachment.parentGuid))
            throw DispatchResult::AccessDenied;
        if (validator->contextAccessFilter(session, {attachment.parentGuid}, AccessTypeIds::WriteContext).isEmpty())
            throw DispatchResult::AccessDenied;

        const QSharedPointer<IFileHandler> handler = IFileHandler::create(
            IFileHandler::Remove, session->database(), attachment.parentGuid, attachment.contextName);
        handler->fileRemove(guid, attachment.parentGuid, attachment.contextName, request, result);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
