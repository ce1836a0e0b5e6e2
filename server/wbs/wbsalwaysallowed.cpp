/*
 * Answers a request at once with a fixed success map and code OK, reading none of its parameters,
 * and reports the result through sigDone.
 */
#include "wbsalwaysallowed.h"

#include "protocol/requestevent.h"

#include <QVariantMap>

namespace AppServer {

void WbsAlwaysAllowed::onDoStuff(ProtocolEvent* event)
{
    if (!qobject_cast<RequestEvent*>(event))
        return;
    auto* result = new DispatchResult(event);
    result->createData(QStringLiteral("errorInfo")).setValue(QVariantMap{{QStringLiteral("success"), true}});
    result->setResponseCode(DispatchResult::OK);
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
