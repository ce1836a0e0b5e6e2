#include "businesscreate.h"

#include "access/accessvalidator.h"
#include "business/businessserver.h"
#include "protocol/requestevent.h"
#include "schema/invoicenumberproperties.h"
#include "session/session.h"

namespace AppServer {

QString BusinessCreate::staticSignature()
{
    return QStringLiteral("BusinessCreate");
}

QString BusinessCreate::signature() const
{
    return staticSignature();
}

QString BusinessCreate::eventName(int eventId)
{
    return eventId == BusinessCreated ? QStringLiteral("BusinessCreated") : QString();
}

void BusinessCreate::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        if (!AccessValidator::instance()->validateAccess(event, BusinessServer::WriteInvoiceAccess))
            throw DispatchResult::AccessDenied;
        Session* session = event->session();
        const CreateStepFunc checkValues = [session](const QString&, qint32 entityId, QJsonObject* properties) {
            const auto it = properties->constFind(QStringLiteral("invoiceId"));
            if (it == properties->constEnd())
                return DispatchResult::OK;
            return checkPropertyInvoiceId(session, entityId, it.value().toVariant());
        };
        PushBatch pushes(this);
        QString guid;
        const DispatchResult::ResponseCode code = createWithProperties(
            request, BusinessServer::BusinessEntityType, BusinessServer::BusinessBundle, &guid, checkValues);
        if (code == DispatchResult::ExecError)
            result->message = QStringLiteral("Failed to create Business");
        if (code != DispatchResult::OK)
            throw code;
        defaultPushFunc(request, QJsonObject{{QStringLiteral("guid"), guid}}, eventName(BusinessCreated));
        pushes.send();
        result->createData(QStringLiteral("guid")).setValue(guid);
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
