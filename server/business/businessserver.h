#pragma once

#include "functions/servermodule.h"
#include "protocol/dispatchresult.h"

#include <QJsonObject>
#include <QString>

namespace AppServer {

class Session;

// The module "BusinessServer": the company's own businesses, the entities that issue its
// invoices and offers (name, address, bank and tax data, number templates, tax rates, logo).
// Every logged-in user lists and reads them; creating and writing one needs write_invoice.
// Businesses are never deleted here.
class BusinessServer : public ServerModule
{
    Q_OBJECT

public:
    // The application's entity type and property bundle of businesses.
    static constexpr qint32 BusinessEntityType = 18;
    static constexpr qint32 BusinessBundle = 13;
    // write_invoice: needed to create a business, and the business type's write access.
    static constexpr int WriteInvoiceAccess = 11;

    BusinessServer() = default;

    // "BusinessServer".
    static QString staticName();

    QString name() const override;
    // "BusinessList", "BusinessSetProperties", "BusinessGetProperties", "BusinessCreate", in
    // this order.
    void createFunctions() override;

    // The value checks of a business's properties that need more than the store's own form
    // (the invoice counter, the tax templates), for every key of properties they cover:
    // OK, or the first refusal's code. Reads only, so callers run it before any write.
    static DispatchResult::ResponseCode checkValues(Session* session, qint32 entityId, const QJsonObject& properties);
};

} // namespace AppServer
