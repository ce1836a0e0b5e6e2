#pragma once

#include "functions/servermodule.h"
#include "protocol/dispatchresult.h"
#include "schema/applicationids.h"

#include <QJsonObject>
#include <QString>

namespace AppServer {

class Session;

// The module "CustomerServer": the customers that invoices and offers are addressed to. Every
// logged-in user lists and reads them; creating one needs write_invoice, writing one the
// customer type's write access, write_user. Customers are never deleted here.
class CustomerServer : public ServerModule
{
    Q_OBJECT

public:
    // The application's entity type and property bundle of customers.
    static constexpr qint32 CustomerEntityType = EntityTypeIds::Customer;
    static constexpr qint32 CustomerBundle = 14;

    CustomerServer() = default;

    // "CustomerServer".
    static QString staticName();

    QString name() const override;
    // "CustomerList", "CustomerSetProperties", "CustomerGetProperties", "CustomerCreate", in
    // this order.
    void createFunctions() override;

    // The value checks of a customer's properties that need more than the store's own form
    // (the rate and the billing interval: numbers, never texts reading as one), for every key
    // of properties they cover: OK, or the first refusal's code. Reads only.
    static DispatchResult::ResponseCode checkValues(Session* session, qint32 entityId, const QJsonObject& properties);
};

} // namespace AppServer
