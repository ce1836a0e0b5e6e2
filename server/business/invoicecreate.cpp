/*
 * Creates an invoice or offer through the base class's createWithProperties and then announces it.
 * The prepare callback runs inside that call, once the entity id exists, to drop the other kind's
 * keys, fill in the default status and check the values. Only an OK code leads on to the push and
 * the guid in the answer; any other code is thrown and reported through the same sigDone.
 */
#include "invoicecreate.h"

#include "access/accessvalidator.h"
#include "business/invoiceserver.h"
#include "protocol/pushfactory.h"
#include "protocol/requestevent.h"
#include "schema/statusdb.h"

namespace AppServer {

namespace InvoiceCreateDetail {

// The registry's status id of a new document.
constexpr qint32 OpenStatus = 3;

} // namespace InvoiceCreateDetail

QString InvoiceCreate::staticSignature()
{
    return QStringLiteral("InvoiceCreate");
}

QString InvoiceCreate::signature() const
{
    return staticSignature();
}

QString InvoiceCreate::eventName(int eventId)
{
    return eventId == InvoiceCreated ? QStringLiteral("InvoiceCreated") : QString();
}

void InvoiceCreate::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        if (!AccessValidator::instance()->validateAccess(event, InvoiceServer::WriteInvoiceAccess))
            throw DispatchResult::AccessDenied;
        const InvoiceServer::Kind kind = InvoiceServer::kindOf(request);
        Session* session = request->session();
        bool made = false;
        const CreateStepFunc prepare = [&made, &kind, session](const QString&, qint32 entityId,
                                                               QJsonObject* properties) {
            // Reaching this callback shows that the document itself was made, which the error
            // handling below uses to tell a failed creation from a later failure.
            made = true;
            InvoiceServer::dropOtherKindKeys(kind, properties);
            const QString status = QStringLiteral("status");
            // A status named by the request wins; the default goes in before checkValues, so it is
            // part of what is checked.
            if (!properties->contains(status))
                properties->insert(status, StatusDb::instance()->statusNameFromId(InvoiceCreateDetail::OpenStatus));
            return InvoiceServer::checkValues(session, entityId, *properties);
        };

        PushBatch pushes(this);
        QString guid;
        const DispatchResult::ResponseCode code =
            createWithProperties(request, kind.entityType, kind.bundle, &guid, prepare);
        if (code != DispatchResult::OK) {
            // An ExecError before prepare ran gets the message, while one after it, such as a
            // failed property write, goes out with the bare code.
            if (!made && code == DispatchResult::ExecError)
                result->message = QStringLiteral("Failed to create invoice");
            throw code;
        }
        queuePush(PushFactory::build(eventName(InvoiceCreated), request,
                                     {EventData(QStringLiteral("guid"), guid),
                                      EventData(QStringLiteral("requestUserGuid"),
                                                AccessValidator::requestUserGuid(event))}),
                  PushToSubscribers);
        pushes.send();
        result->createData(QStringLiteral("guid")).setValue(guid);
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
