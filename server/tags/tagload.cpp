/*
 * Reads one object's tags on behalf of the requesting session. The guid check and the loading are
 * left to TagServer; no return value is tested here, so a failure has to arrive as a thrown
 * response code.
 */
#include "tagload.h"

#include "protocol/requestevent.h"
#include "tags/tagserver.h"
#include "tags/tagserversharedfunctionality.h"

#include <QJsonArray>

namespace AppServer {

QString TagLoad::staticSignature()
{
    return QStringLiteral("TagLoad");
}

QString TagLoad::signature() const
{
    return staticSignature();
}

void TagLoad::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        const QString guid = TagServer::requiredObjectGuid(request, result);
        const QJsonArray tags = TagServer::SharedFunctionality(event->session()).loadTags(guid);
        // Sent as a variant list, which TagClient turns back into a JSON array.
        result->createData(QStringLiteral("tags")).setValue(tags.toVariantList());
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
