/*
 * Decides whether a session may open a file in the way its parameters ask, then hands the work to
 * a file handler. onDoStuff derives the mode, checkAccess throws a response code on refusal, and
 * runHandler starts the handler; this order keeps a refused request from reaching a handler. The
 * DispatchResult made in onDoStuff passes through these steps and leaves with sigDone: from
 * onDoStuff on a refusal, otherwise from runHandler, at once or when the handler signals
 * fileOpenDone.
 */
#include "fileopen.h"

#include "fileserver.h"

#include "access/accessvalidator.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "session/session.h"

#include <QDebug>

#include <memory>

namespace AppServer {

namespace {

// Tests presence, not content: an empty text is still a valid variant, so it takes part in
// choosing the mode.
bool requestHas(RequestEvent* request, const QString& name)
{
    return request->param(name).value.isValid();
}

QString requestText(RequestEvent* request, const QString& name)
{
    return request->param(name).value.toString();
}

} // namespace

FileOpen::FileOpen() = default;

FileOpen::~FileOpen() = default;

QString FileOpen::staticSignature()
{
    return QStringLiteral("FileOpen");
}

QString FileOpen::signature() const
{
    return staticSignature();
}

QString FileOpen::eventName(int eventId)
{
    switch (eventId) {
    case FileCreated:
        return QStringLiteral("FileCreated");
    case FileModified:
        return QStringLiteral("FileModified");
    default:
        return QString();
    }
}

// The order of the tests settles requests that carry several sets: "guid" together with
// "overwriteFileGuid" gives Read. "parentGuid" and "context" without "fileName" give Invalid.
IFileHandler::OpenMode FileOpen::openMode(RequestEvent* request)
{
    if (requestHas(request, QStringLiteral("guid")))
        return IFileHandler::Read;
    if (requestHas(request, QStringLiteral("overwriteFileGuid")))
        return IFileHandler::Replace;
    if (requestHas(request, QStringLiteral("parentGuid")) && requestHas(request, QStringLiteral("context"))
        && requestHas(request, QStringLiteral("fileName")))
        return IFileHandler::New;
    return IFileHandler::Invalid;
}

void FileOpen::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        Session* session = request->session();
        // checkAccess and runHandler use the session without testing it, so this test must come
        // before both.
        if (!session || !session->database())
            throw DispatchResult::ExecError;
        const IFileHandler::OpenMode mode = openMode(request);
        checkAccess(request, mode, result);
        runHandler(request, mode, result);
        // runHandler has sent the answer or will send it on fileOpenDone; going on to the sigDone
        // below would answer twice.
        return;
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    qDebug() << "FileOpen emit sigDone";
    Q_EMIT sigDone(event, result);
}

void FileOpen::checkAccess(RequestEvent* request, IFileHandler::OpenMode mode, DispatchResult* result)
{
    Session* session = request->session();
    AccessValidator* validator = AccessValidator::instance();
    FileServer::SharedFunctionality files(session);
    if (mode == IFileHandler::Read) {
        // Downloads name only the file: its stored owner's context rights decide.
        const QString owner = files.ownerOf(requestText(request, QStringLiteral("guid")));
        if (owner.isEmpty()) {
            result->message = QStringLiteral("No file to open");
            throw DispatchResult::ExecError;
        }
        if (!validator->hasContextAccess(session, owner, AccessTypeIds::ReadContext))
            throw DispatchResult::AccessDenied;
        return;
    }
    if (mode == IFileHandler::New
        && !FileServer::SharedFunctionality::isValidFileName(requestText(request, QStringLiteral("fileName"))))
        throw DispatchResult::ParameterError;

    const QString parentGuid = requestText(request, QStringLiteral("parentGuid"));
    if (mode == IFileHandler::Replace) {
        // The request must name the stored attachment; the rights are the stored owner's.
        const QString replaced = requestText(request, QStringLiteral("overwriteFileGuid"));
        FileServer::SharedFunctionality::Attachment attachment;
        const QString owner = files.ownerOf(replaced);
        // Both named values must match the stored ones because runHandler picks the handler from
        // the request's "parentGuid" and "context", while the rights are checked on owner. For a
        // preview under an image the parent is the image, but the owner is the entity above the
        // image.
        if (owner.isEmpty() || files.attachmentOf(replaced, &attachment) != DispatchResult::OK
            || attachment.parentGuid != parentGuid
            || attachment.contextName != requestText(request, QStringLiteral("context")))
            throw DispatchResult::AccessDenied;
        checkWrite(request, owner);
        return;
    }
    // New and Invalid both end here, so a request without a complete parameter set still needs the
    // write rights on "parentGuid" before a handler is asked for.
    checkWrite(request, parentGuid);
}

void FileOpen::checkWrite(RequestEvent* request, const QString& guid)
{
    Session* session = request->session();
    AccessValidator* validator = AccessValidator::instance();
    // One's own user (its picture, its attachments) needs no right to write users.
    if (guid != session->userGuid() && !validator->validateAccess(request, guid))
        throw DispatchResult::AccessDenied;
    // The exception for one's own user lifts only the check above; the context right is needed in
    // each case.
    if (!validator->hasContextAccess(session, guid, AccessTypeIds::WriteContext))
        throw DispatchResult::AccessDenied;
}

void FileOpen::runHandler(RequestEvent* request, IFileHandler::OpenMode mode, DispatchResult* result)
{
    const QString parentGuid = requestText(request, QStringLiteral("parentGuid"));
    const QString context = requestText(request, QStringLiteral("context"));
    const QSharedPointer<IFileHandler> handler =
        IFileHandler::create(mode, request->session()->database(), parentGuid, context);
    // Asked before fileOpen, so that the connection already stands if the handler signals from
    // inside that call.
    const bool answersLater = handler->emitsFileOpenDone();
    // The lambda has to know its own connection, which exists only once connect returns; the
    // shared pointer lets it be filled in afterwards.
    if (answersLater) {
        // The connection holds the handler until it reports; the reference then goes at the
        // next turn of the loop, not inside the handler's own signal.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(handler.data(), &IFileHandler::fileOpenDone, this,
                              [this, handler, connection, request, result] {
                                  // Cut before answering, so that a later fileOpenDone cannot emit
                                  // the same result again.
                                  QObject::disconnect(*connection);
                                  Q_EMIT sigDone(request, result);
                                  QMetaObject::invokeMethod(this, [handler] {}, Qt::QueuedConnection);
                              });
    }
    handler->fileOpen(requestText(request, QStringLiteral("guid")), parentGuid, context,
                      requestText(request, QStringLiteral("fileName")),
                      requestText(request, QStringLiteral("overwriteFileGuid")), mode, request, result, this);
    if (!answersLater)
        Q_EMIT sigDone(request, result);
}

} // namespace AppServer
