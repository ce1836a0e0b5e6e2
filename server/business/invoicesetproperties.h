#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "InvoiceSetProperties" of the module "InvoiceServer": "type" and "objects" (a list of maps,
// each with the "guid" of an invoice or offer of that kind and the properties to write by name)
// in, no data out. The generic property write over the kind's bundle
// (ServerFunction::processSetProperties) for a requester with write_invoice (else AccessDenied):
// objects without write_context are dropped, guids of another type skipped, and all writes run
// in one transaction.
//
// Keys of the other kind's bundle only are left out (our client sends the invoice dates with
// offers too); a key of neither bundle, or one that clients may only read, answers
// ParameterError. Inside the transaction, for each
// object that passed the checks and before its values are written: the value checks
// (InvoiceServer::checkValues; a refusal answers its code and keeps nothing) and the status
// trigger (onBeforeInvoiceSetProperties). A document that becomes "pending" is numbered right
// after its values are written (numberPendingInvoice). After the commit each written document
// is announced as "InvoiceModified" {"guid", "requestUserGuid"} to every subscriber, behind
// the trigger's task and project pushes.
class InvoiceSetProperties : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        InvoiceModified = 0,
    };

    InvoiceSetProperties() = default;

    // "InvoiceSetProperties".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "InvoiceModified" (for offers too); any other id an empty text.
    static QString eventName(int eventId);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
