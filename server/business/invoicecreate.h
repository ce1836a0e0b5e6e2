#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "InvoiceCreate" of the module "InvoiceServer": "type" and "properties" (a map of property
// name to value, may be absent) in, "guid" out. Needs write_invoice (else AccessDenied).
//
// All or nothing (ServerFunction::createWithProperties): in one transaction the document of
// the kind is created, starts as "open" unless "properties" names a status, and takes the
// properties. Keys of the other kind's bundle only are left out (our client sends the invoice
// dates with offers too); the value checks (InvoiceServer::checkValues) run before anything is
// written and answer their code. A key of neither bundle or a read-only one answers
// ParameterError, a failing write ExecError ("Failed to create invoice" when the document
// itself could not be made); nothing is kept then. After the commit "InvoiceCreated"
// {"guid", "requestUserGuid"} goes to every subscriber.
class InvoiceCreate : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        InvoiceCreated = 0,
    };

    InvoiceCreate() = default;

    // "InvoiceCreate".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "InvoiceCreated" (for offers too); any other id an empty text.
    static QString eventName(int eventId);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
