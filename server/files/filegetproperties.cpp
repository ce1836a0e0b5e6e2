/*
 * Answers property requests for stored files. onDoStuff checks that both parameters are present,
 * narrows the guids to files whose owner the requester may read, and leaves the reading and the
 * answer to the generic processGetProperties.
 */
#include "filegetproperties.h"

#include "fileserver.h"

#include "access/accessvalidator.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "session/session.h"

namespace AppServer {

FileGetProperties::FileGetProperties() = default;

FileGetProperties::~FileGetProperties() = default;

QString FileGetProperties::staticSignature()
{
    return QStringLiteral("FileGetProperties");
}

QString FileGetProperties::signature() const
{
    return staticSignature();
}

QString FileGetProperties::eventName(int eventId)
{
    Q_UNUSED(eventId)
    return QString();
}

void FileGetProperties::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    const QVariant guids = request->param(QStringLiteral("guids")).value;
    // Only presence is tested: an empty list is a valid value and goes on to the read.
    if (!guids.isValid() || !request->param(QStringLiteral("properties")).value.isValid()) {
        auto* result = new DispatchResult(event);
        result->setResponseCode(DispatchResult::ParameterError);
        Q_EMIT sigDone(event, result);
        return;
    }
    // A file is read through its owner: the guids whose owner is out of reach go before the
    // generic read sees them.
    const QStringList readable = FileServer::SharedFunctionality(request->session())
                                     .filesWithOwnerAccess(guids.toStringList(), AccessTypeIds::ReadContext);
    // The list is replaced inside the request itself because the generic read is handed only the
    // event; without this it would work on the unfiltered guids.
    request->param(QStringLiteral("guids")).value = readable;
    processGetProperties(event, BundleIds::File);
}

} // namespace AppServer
