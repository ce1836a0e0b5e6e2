#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "BusinessGetProperties" of the module "BusinessServer": the generic property read
// (processGetProperties) over the business bundle; every logged-in user may read businesses,
// within read_context.
class BusinessGetProperties : public ServerFunction
{
    Q_OBJECT

public:
    BusinessGetProperties() = default;

    // "BusinessGetProperties".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
