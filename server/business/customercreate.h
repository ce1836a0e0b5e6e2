#pragma once

#include "business/businessrecordcreate.h"

namespace AppServer {

// "CustomerCreate" of the module "CustomerServer": needs write_invoice (writing the customer
// later needs write_user). Creates a customer with the request's "properties" (a map; absent:
// an empty customer), all or nothing (createWithProperties). Answers OK with "guid", then
// "CustomerCreated" with "guid" and "requestUserGuid" goes to every subscriber. A key the bundle
// lacks or a client may not write, or a value CustomerServer::checkValues refuses (a rate or
// billing interval that is no number): ParameterError; a failing write: ExecError with "Failed
// to create Customer". Nothing is kept or pushed then.
class CustomerCreate : public BusinessRecordCreate
{
    Q_OBJECT

public:
    enum EventId {
        CustomerCreated = 0,
    };

    CustomerCreate() = default;

    // "CustomerCreate".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "CustomerCreated"; any other id an empty text.
    static QString eventName(int eventId);

public Q_SLOTS:
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
