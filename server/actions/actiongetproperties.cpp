/*
 * Puts a rights check in front of the generic property read. onDoStuff lets checkGuids judge the
 * whole request first; a refusal is answered right here, and otherwise processGetProperties takes
 * over the reading and the answer.
 */
#include "actiongetproperties.h"

#include "access/accessvalidator.h"
#include "actions/actionserver.h"
#include "actions/actionserversharedfunctionality.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"

#include <QSet>

namespace AppServer {

QString ActionGetProperties::staticSignature()
{
    return QStringLiteral("ActionGetProperties");
}

QString ActionGetProperties::signature() const
{
    return staticSignature();
}

void ActionGetProperties::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    const DispatchResult::ResponseCode refusal = checkGuids(request);
    if (refusal != DispatchResult::OK) {
        auto* result = new DispatchResult(event);
        result->setResponseCode(refusal);
        Q_EMIT sigDone(event, result);
        // Without this return a refused request would still go on to the property read.
        return;
    }
    processGetProperties(event, ActionServer::SharedFunctionality::ActionBundleId);
}

// Works in two passes: the first finds the source object of every guid, the second tests the right
// on each source. An empty guid list passes both loops and gives OK.
DispatchResult::ResponseCode ActionGetProperties::checkGuids(RequestEvent* request)
{
    const QVariant guidsParam = request->param(QStringLiteral("guids")).value;
    if (!guidsParam.isValid() || !request->param(QStringLiteral("properties")).value.isValid())
        return DispatchResult::ParameterError;
    // Every action is checked before any right: an unknown guid answers the same for everyone.
    const QStringList guids = guidsParam.toStringList();
    // A set, so that ten actions of one object need one right check instead of ten.
    QSet<QString> sources;
    // Remembered rather than returned at once, so the order of the guids does not matter: one
    // action without a source plus one unknown guid gives ParameterError whichever comes first.
    bool withoutSource = false;
    for (const QString& guid : guids) {
        QString source;
        const DispatchResult::ResponseCode code = ActionServer::sourceOfAction(request->session(), guid, &source);
        if (code == DispatchResult::AccessDenied)
            withoutSource = true;
        else if (code != DispatchResult::OK)
            return code;
        else
            sources.insert(source);
    }
    if (withoutSource)
        return DispatchResult::AccessDenied;
    // One source without the right refuses the request, even if the others could be read.
    for (const QString& source : qAsConst(sources)) {
        if (!AccessValidator::instance()->hasContextAccess(request->session(), source, AccessTypeIds::ReadContext))
            return DispatchResult::AccessDenied;
    }
    return DispatchResult::OK;
}

} // namespace AppServer
