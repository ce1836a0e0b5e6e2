#include "filesetproperties.h"

#include "fileserver.h"

#include "access/accessvalidator.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "session/session.h"

#include <QJsonObject>

#include <algorithm>

namespace AppServer {

namespace {

// Whether every "name" the request writes may name a file.
bool namesAreValid(RequestEvent* request)
{
    const QVariantList objects = request->param(QStringLiteral("objects")).value.toList();
    for (const QVariant& object : objects) {
        const QVariantMap values = object.toMap();
        const auto name = values.constFind(QStringLiteral("name"));
        if (name != values.cend() && !FileServer::SharedFunctionality::isValidFileName(name->toString()))
            return false;
    }
    return true;
}

// A file is written through its stored owner, never through a parent the client names; one's
// own user needs no right to write users.
bool mayWriteFile(RequestEvent* request, const QJsonObject& object)
{
    Session* session = request->session();
    const QString owner = FileServer::SharedFunctionality(session).ownerOf(object.value(QStringLiteral("guid")).toString());
    if (owner.isEmpty())
        return false;
    AccessValidator* validator = AccessValidator::instance();
    return (owner == session->userGuid() || validator->validateAccess(request, owner))
           && validator->hasContextAccess(session, owner, AccessTypeIds::WriteContext);
}

bool mayWriteAll(RequestEvent* request)
{
    const QVariantList objects = request->param(QStringLiteral("objects")).value.toList();
    return std::all_of(objects.cbegin(), objects.cend(), [request](const QVariant& object) {
        return mayWriteFile(request, QJsonObject::fromVariantMap(object.toMap()));
    });
}

} // namespace

FileSetProperties::FileSetProperties() = default;

FileSetProperties::~FileSetProperties() = default;

QString FileSetProperties::staticSignature()
{
    return QStringLiteral("FileSetProperties");
}

QString FileSetProperties::signature() const
{
    return staticSignature();
}

QString FileSetProperties::eventName(int eventId)
{
    return eventId == FileModified ? QStringLiteral("FileModified") : QString();
}

void FileSetProperties::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    // Checked before the generic write, whose context filter would drop a refused file silently:
    // a refusal answers AccessDenied and writes nothing.
    const DispatchResult::ResponseCode refusal = !namesAreValid(request) ? DispatchResult::ParameterError
                                                 : !mayWriteAll(request) ? DispatchResult::AccessDenied
                                                                         : DispatchResult::OK;
    if (refusal != DispatchResult::OK) {
        auto* result = new DispatchResult(event);
        result->setResponseCode(refusal);
        Q_EMIT sigDone(event, result);
        return;
    }
    processSetProperties(event, BundleIds::File, eventName(FileModified), &mayWriteFile);
}

} // namespace AppServer
