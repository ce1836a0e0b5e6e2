#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "CustomerSetProperties" of the module "CustomerServer": the generic property write
// (processSetProperties) over the customer bundle, needing write_context and write_user (the
// customer type's write access) on each customer. A value CustomerServer::checkValues refuses
// (a rate or billing interval that is no number, a numeric text included) answers
// ParameterError and nothing changes. After the commit "CustomerModified" with
// "guid" and "requestUserGuid" goes to every subscriber, once per written customer.
class CustomerSetProperties : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        CustomerModified = 0,
    };

    CustomerSetProperties() = default;

    // "CustomerSetProperties".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "CustomerModified"; any other id an empty text.
    static QString eventName(int eventId);

public Q_SLOTS:
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
