#include "customercreate.h"

#include "access/accessvalidator.h"
#include "business/businessserver.h"
#include "business/customerserver.h"
#include "protocol/requestevent.h"

namespace AppServer {

QString CustomerCreate::staticSignature()
{
    return QStringLiteral("CustomerCreate");
}

QString CustomerCreate::signature() const
{
    return staticSignature();
}

QString CustomerCreate::eventName(int eventId)
{
    return eventId == CustomerCreated ? QStringLiteral("CustomerCreated") : QString();
}

void CustomerCreate::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        // Customers are made while invoicing, so creating one takes the invoicing right.
        if (!AccessValidator::instance()->validateAccess(event, BusinessServer::WriteInvoiceAccess))
            throw DispatchResult::AccessDenied;
        PushBatch pushes(this);
        QString guid;
        const DispatchResult::ResponseCode code =
            createWithProperties(request, CustomerServer::CustomerEntityType, CustomerServer::CustomerBundle, &guid);
        if (code == DispatchResult::ExecError)
            result->message = QStringLiteral("Failed to create Customer");
        if (code != DispatchResult::OK)
            throw code;
        defaultPushFunc(request, QJsonObject{{QStringLiteral("guid"), guid}}, eventName(CustomerCreated));
        pushes.send();
        result->createData(QStringLiteral("guid")).setValue(guid);
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
