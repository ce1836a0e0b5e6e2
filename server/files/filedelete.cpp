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

        // The rights are those of the stored owner (a preview's is its image's owner).
        const QString owner = FileServer::SharedFunctionality(session).ownerOf(guid);
        if (owner.isEmpty())
            throw DispatchResult::ParameterError;
        AccessValidator* validator = AccessValidator::instance();
        // One's own user (its picture, its attachments) needs no right to write users.
        if (owner != session->userGuid() && !validator->validateAccess(request, owner))
            throw DispatchResult::AccessDenied;
        if (!validator->hasContextAccess(session, owner, AccessTypeIds::WriteContext))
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
