#pragma once

#include "functions/servermodule.h"
#include "protocol/dispatchresult.h"
#include "schema/applicationids.h"

#include <QJsonObject>
#include <QString>

namespace AppServer {

class RequestEvent;
class Session;

// The module "InvoiceServer": the account's invoices and offers, two kinds of one document that
// differ in entity type and property bundle. Every request names its kind in "type" (an entity
// type name): "offer" makes it an offer, anything else (missing, empty, another type) an
// invoice. Every function needs write_invoice.
//
// A status change runs the status trigger (invoicestatustrigger.h) inside the write's own
// transaction, for the objects that pass the write's checks only: no before-call handler is
// registered, so a refused or failed write numbers nothing and announces nothing.
class InvoiceServer : public ServerModule
{
    Q_OBJECT

public:
    static constexpr qint32 InvoiceEntityType = EntityTypeIds::Invoice;
    static constexpr qint32 OfferEntityType = EntityTypeIds::Offer;
    static constexpr qint32 InvoiceBundle = 11;
    static constexpr qint32 OfferBundle = 12;
    // write_invoice: the right of every function here and the write access of both types.
    static constexpr int WriteInvoiceAccess = 11;

    // The entity type and bundle of a request's kind, and the bundle of the other kind.
    struct Kind
    {
        qint32 entityType = InvoiceEntityType;
        qint32 bundle = InvoiceBundle;
        qint32 otherBundle = OfferBundle;
    };

    InvoiceServer() = default;

    // "InvoiceServer".
    static QString staticName();

    QString name() const override;
    // "InvoiceList", "InvoiceSetProperties", "InvoiceGetProperties", "InvoiceCreate", in this
    // order.
    void createFunctions() override;

    // The kind that the request's "type" names.
    static Kind kindOf(RequestEvent* request);
    // The bundle of the document's stored type: offer for an offer, invoice for anything else.
    static qint32 bundleOf(Session* session, const QString& guid);

    // Leaves out of properties every key that only the other kind's bundle holds: our own
    // client sends the invoice dates with every offer. Keys of neither bundle stay, so that the
    // write refuses them.
    static void dropOtherKindKeys(const Kind& kind, QJsonObject* properties);
    // The value checks of the client-writable document properties (line items, incognito line
    // items, customer, business, invoice number, discount) for every key of properties they
    // cover, against the document entityId: OK, or the first refusal's code (ParameterError or
    // AccessDenied). Reads only, so callers run it before any write.
    static DispatchResult::ResponseCode checkValues(Session* session, qint32 entityId,
                                                    const QJsonObject& properties);
};

} // namespace AppServer
