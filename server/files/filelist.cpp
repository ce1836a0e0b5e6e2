/*
 * Answers a request for the files below one object. The read right on the source is checked first;
 * then FileServer::SharedFunctionality lists the files and drops those whose owner the user cannot
 * read, and only the rest become property objects. A failed check throws a response code that
 * onDoStuff catches, so success and refusal leave through the same sigDone at the end.
 */
#include "filelist.h"

#include "fileserver.h"

#include "access/accessvalidator.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "session/session.h"

namespace AppServer {

FileList::FileList() = default;

FileList::~FileList() = default;

QString FileList::staticSignature()
{
    return QStringLiteral("FileList");
}

QString FileList::signature() const
{
    return staticSignature();
}

QString FileList::eventName(int eventId)
{
    Q_UNUSED(eventId)
    return QString();
}

void FileList::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    // Response codes serve as exceptions here: a throw skips the remaining steps, so a refused
    // request carries a code and no "objects".
    try {
        const QString source = getStringParameter(QStringLiteral("srcObjGuid"), request, result);
        if (source.isEmpty())
            throw DispatchResult::ParameterError;
        Session* session = request->session();
        if (!session || !session->database())
            throw DispatchResult::ExecError;
        if (!AccessValidator::instance()->hasContextAccess(session, source, AccessTypeIds::ReadContext))
            throw DispatchResult::AccessDenied;
        // An invalid variant turns into an empty text below, which listFiles takes as no filter.
        const QVariant context = request->param(QStringLiteral("context")).value;
        const QVariant filter = request->param(QStringLiteral("filterString")).value;
        FileServer::SharedFunctionality files(session);
        const QStringList found = files.listFiles(FileServer::SharedFunctionality::WithDescendants, source,
                                                  context.toString(), filter.toString());
        // The right on the source does not reach a private task of another user below it.
        const QStringList readable = files.filesWithOwnerAccess(found, AccessTypeIds::ReadContext);
        const QJsonArray objects = finalizeObjectArrayWithProperties(request, readable, BundleIds::File);
        result->createData(QStringLiteral("objects")).setValue(objects.toVariantList());
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
