/*
 * Carries a creation from the access check through the write and the push to the answer, for
 * whichever record type the caller names. A refusal at any step is thrown as a response code, and
 * the catch puts it into the answer.
 */
#include "businessrecordcreate.h"

#include "access/accessvalidator.h"
#include "business/businessserver.h"
#include "protocol/requestevent.h"

namespace AppServer {

void BusinessRecordCreate::createRecord(ProtocolEvent* event, qint32 entityType, int bundle,
                                        const QString& createdEvent, const QString& typeName,
                                        const CreateStepFunc& beforeWrite)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        if (!AccessValidator::instance()->validateAccess(event, BusinessServer::WriteInvoiceAccess))
            throw DispatchResult::AccessDenied;
        // A throw before send() skips it, so a failed creation announces nothing.
        PushBatch pushes(this);
        QString guid;
        const DispatchResult::ResponseCode code =
            createWithProperties(request, entityType, bundle, &guid, beforeWrite);
        // Only a failed write gets a text, such as "Failed to create Business"; a refused value is
        // answered by its code alone.
        if (code == DispatchResult::ExecError)
            result->message = QStringLiteral("Failed to create ") + typeName;
        if (code != DispatchResult::OK)
            throw code;
        defaultPushFunc(request, QJsonObject{{QStringLiteral("guid"), guid}}, createdEvent);
        pushes.send();
        result->createData(QStringLiteral("guid")).setValue(guid);
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
