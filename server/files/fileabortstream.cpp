/*
 * Ends a running file stream on request and tells the requesting user about it. A request passes
 * through onDoStuff in one go: the stream id is read, the session aborts the stream, a push goes
 * out and sigDone hands over the result.
 */
#include "fileabortstream.h"

#include "protocol/pushfactory.h"
#include "protocol/pushprotocol.h"
#include "protocol/requestevent.h"
#include "access/accessvalidator.h"
#include "session/session.h"

namespace AppServer {

FileAbortStream::FileAbortStream() = default;

FileAbortStream::~FileAbortStream() = default;

QString FileAbortStream::staticSignature()
{
    return QStringLiteral("FileAbortStream");
}

QString FileAbortStream::signature() const
{
    return staticSignature();
}

QString FileAbortStream::eventName(int eventId)
{
    return eventId == FileStreamAborted ? QStringLiteral("FileStreamAborted") : QString();
}

void FileAbortStream::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    // The failure code is set first and turns to OK only after the abort and the push, so a
    // missing id or session still gets an answer.
    result->setResponseCode(DispatchResult::ExecError);
    const QString streamId = getStringParameter(QStringLiteral("streamId"), request, result);
    Session* session = request->session();
    if (!streamId.isNull() && session) {
        // The streams of the requester's sessions; the administrator's reach every stream.
        const QString requester = AccessValidator::requestUserGuid(request);
        // True extends the abort to the streams of other users. The test for an empty requester
        // keeps a request without a user from matching an administrator guid that is itself empty.
        session->abortStream(streamId, !requester.isEmpty()
                                           && requester == AccessValidator::instance()->adminGuid(session->database()));
        PushProtocol* push = PushFactory::build(eventName(FileStreamAborted), request,
                                                {EventData(QStringLiteral("streamId"), streamId)});
        // Stream ids are chosen by clients: only the requester hears of its abort.
        push->setRecipients({AccessValidator::requestUserGuid(request)});
        session->sendPushEvent(push, Session::PushToSubscribers);
        result->createData(QStringLiteral("streamId")).setValue(streamId);
        result->setResponseCode(DispatchResult::OK);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
