/*
 * Checks the invoice write right first and then runs the generic property read over the bundle of
 * the requested kind.
 */
#include "invoicegetproperties.h"

#include "access/accessvalidator.h"
#include "business/invoiceserver.h"
#include "protocol/requestevent.h"

namespace AppServer {

QString InvoiceGetProperties::staticSignature()
{
    return QStringLiteral("InvoiceGetProperties");
}

QString InvoiceGetProperties::signature() const
{
    return staticSignature();
}

void InvoiceGetProperties::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    if (!AccessValidator::instance()->validateAccess(event, InvoiceServer::WriteInvoiceAccess)) {
        // processGetProperties is not reached on this path, so the refusal has to be answered
        // here.
        auto* result = new DispatchResult(event);
        result->setResponseCode(DispatchResult::AccessDenied);
        Q_EMIT sigDone(event, result);
        return;
    }
    processGetProperties(event, InvoiceServer::kindOf(request).bundle);
}

} // namespace AppServer
