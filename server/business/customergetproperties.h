#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "CustomerGetProperties" of the module "CustomerServer": the generic property read
// (processGetProperties) over the customer bundle; every logged-in user may read customers,
// within read_context.
class CustomerGetProperties : public ServerFunction
{
    Q_OBJECT

public:
    CustomerGetProperties() = default;

    // "CustomerGetProperties".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
