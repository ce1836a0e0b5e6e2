#include "fileopen.h"

#include "fileserver.h"

#include "access/accessvalidator.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "session/session.h"

#include <QDebug>

#include <memory>

namespace AppServer {

namespace {

// A preview hangs under the file it shows; a few steps up reach any real owner.
constexpr int MaxFileNesting = 8;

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
        if (!session || !session->database())
            throw DispatchResult::ExecError;
        const IFileHandler::OpenMode mode = openMode(request);
        checkAccess(request, mode);
        runHandler(request, mode, result);
        return;
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    qDebug() << "FileOpen emit sigDone";
    Q_EMIT sigDone(event, result);
}

void FileOpen::checkAccess(RequestEvent* request, IFileHandler::OpenMode mode)
{
    Session* session = request->session();
    AccessValidator* validator = AccessValidator::instance();
    if (mode == IFileHandler::Read) {
        // Downloads name only the file: its owner's context rights decide.
        const QString owner = guardingObject(session, requestText(request, QStringLiteral("guid")));
        if (!owner.isEmpty()
            && validator->contextAccessFilter(session, {owner}, AccessTypeIds::ReadContext).isEmpty())
            throw DispatchResult::AccessDenied;
        return;
    }

    const QString parentGuid = requestText(request, QStringLiteral("parentGuid"));
    // One's own user (its picture, its attachments) needs no right to write users.
    if (parentGuid != session->userGuid() && !validator->validateAccess(request, parentGuid))
        throw DispatchResult::AccessDenied;
    if (validator->contextAccessFilter(session, {parentGuid}, AccessTypeIds::WriteContext).isEmpty())
        throw DispatchResult::AccessDenied;
    if (mode == IFileHandler::Replace) {
        // The checks above are about "parentGuid": the replaced file must hang there. A guid
        // that names no stored file is left to the handler.
        const QString replaced = requestText(request, QStringLiteral("overwriteFileGuid"));
        FileServer::SharedFunctionality::Attachment attachment;
        if (FileServer::SharedFunctionality(session).attachmentOf(replaced, &attachment) == DispatchResult::OK
            && attachment.parentGuid != parentGuid)
            throw DispatchResult::AccessDenied;
    }
}

QString FileOpen::guardingObject(Session* session, const QString& fileGuid)
{
    FileServer::SharedFunctionality files(session);
    DbEntityCache* entities = DbEntityCache::instance();
    QString guid = fileGuid;
    for (int step = 0; step < MaxFileNesting; ++step) {
        FileServer::SharedFunctionality::Attachment attachment;
        if (files.attachmentOf(guid, &attachment) != DispatchResult::OK)
            return step == 0 ? QString() : guid;
        guid = attachment.parentGuid;
        if (entities->entityTypeIdFromGuid(guid, session->database()) != EntityTypeIds::File)
            return guid;
    }
    return guid;
}

void FileOpen::runHandler(RequestEvent* request, IFileHandler::OpenMode mode, DispatchResult* result)
{
    const QString parentGuid = requestText(request, QStringLiteral("parentGuid"));
    const QString context = requestText(request, QStringLiteral("context"));
    const QSharedPointer<IFileHandler> handler =
        IFileHandler::create(mode, request->session()->database(), parentGuid, context);
    const bool answersLater = handler->emitsFileOpenDone();
    if (answersLater) {
        // The connection holds the handler until it reports; the reference then goes at the
        // next turn of the loop, not inside the handler's own signal.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(handler.data(), &IFileHandler::fileOpenDone, this,
                              [this, handler, connection, request, result] {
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
