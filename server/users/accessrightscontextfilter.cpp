/*
 * Checks the name of the asked context right and lets the access validator reduce the guid list
 * for the requester's session. A refusal and a success both end in the one sigDone at the bottom,
 * so each request gets one answer.
 */
#include "accessrightscontextfilter.h"

#include "access/accessvalidator.h"
#include "protocol/requestevent.h"

namespace AppServer {

QString AccessRightsContextFilter::staticSignature()
{
    return QStringLiteral("AccessRightsContextFilter");
}

QString AccessRightsContextFilter::signature() const
{
    return staticSignature();
}

void AccessRightsContextFilter::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    const QString access = request->param(QStringLiteral("access")).value.toString();
    // The comparison is exact and case-sensitive, so "Read_Context" is refused. It comes before
    // accessType(), which therefore sees only these two names.
    if (access != QLatin1String("read_context") && access != QLatin1String("write_context")) {
        result->message = QStringLiteral("Unknown context right '%1'").arg(access);
        result->setResponseCode(DispatchResult::ParameterError);
    } else {
        AccessValidator* validator = AccessValidator::instance();
        const QStringList filtered = validator->contextAccessFilter(
            event->session(), request->param(QStringLiteral("guids")).value.toStringList(),
            validator->accessType(access));
        result->createData(QStringLiteral("filtered")).setValue(filtered);
        result->setResponseCode(DispatchResult::OK);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
