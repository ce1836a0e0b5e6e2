#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "BusinessSetProperties" of the module "BusinessServer": the generic property write
// (processSetProperties) over the business bundle, needing write_context and write_invoice on
// each business. A new "invoiceId" (the business's invoice counter) must be a whole number
// >= 0 and the "percent" of each tax template a number (BusinessServer::checkValues; a text
// never counts), checked before anything is written: otherwise ParameterError and nothing
// changes.
// After the commit "BusinessModified" with "guid" and "requestUserGuid" goes to every
// subscriber, once per written business.
class BusinessSetProperties : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        BusinessModified = 0,
    };

    BusinessSetProperties() = default;

    // "BusinessSetProperties".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "BusinessModified"; any other id an empty text.
    static QString eventName(int eventId);

public Q_SLOTS:
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
