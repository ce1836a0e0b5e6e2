#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "InvoiceGetProperties" of the module "InvoiceServer": "type", "guids" and "properties" in,
// "objects" out. For a requester with write_invoice (else AccessDenied) the generic property
// read (ServerFunction::processGetProperties) of the kind's bundle: guids without read_context,
// unknown ones and those of another type are left out. ParameterError when "guids" or
// "properties" is absent.
class InvoiceGetProperties : public ServerFunction
{
    Q_OBJECT

public:
    InvoiceGetProperties() = default;

    // "InvoiceGetProperties".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
