#include "invoicetotalproperties.h"

#include "lineitemproperties.h"
#include "business/moneynumber.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "session/session.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QMap>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// Every figure here must equal the invoice editor's to the last bit: keep the order of the
// operations as written and build this file without floating-point contraction (CMake), so that
// rq - d * rq is never fused into one rounding.

namespace {

using AppServer::PropertyAccess;
using AppServer::Session;
namespace InvoiceTotalsIds = AppServer::PropertyIds;

constexpr qint32 InvoiceTotalsInvoiceBundle = 11;
constexpr qint32 InvoiceTotalsOfferBundle = 12;
constexpr qint32 InvoiceTotalsLineItemBundle = 15;

// A stored money value as a double; anything moneyNumber refuses counts 0.
double invoiceTotalsNumber(const QVariant& value)
{
    double number = 0.0;
    AppServer::moneyNumber(value, &number);
    return number;
}

// The discount factor d of an invoice or offer (discount / 100); 0 for any other entity.
double invoiceTotalsDiscountFactor(Session* session, qint32 entityId)
{
    const qint32 type = AppServer::DbEntityCache::instance()->entityTypeIdFromEntityId(entityId, session->database());
    qint32 bundle = 0;
    if (type == AppServer::EntityTypeIds::Invoice)
        bundle = InvoiceTotalsInvoiceBundle;
    else if (type == AppServer::EntityTypeIds::Offer)
        bundle = InvoiceTotalsOfferBundle;
    else
        return 0.0;
    PropertyAccess access(session, bundle, PropertyAccess::Local);
    if (!access.setEntityId(entityId))
        return 0.0;
    return invoiceTotalsNumber(access.readValue(InvoiceTotalsIds::Discount)) / 100;
}

// One line item's figures as the property model reads them.
struct InvoiceTotalsLine {
    double rate = 0.0;
    double quantity = 0.0;
    QVariantList taxes;

    double amount() const { return rate * quantity; }
    // rq - d * rq, in this order.
    double net(double discountFactor) const
    {
        const double rq = rate * quantity;
        return rq - discountFactor * rq;
    }
};

// The live line items of the document in their stored order; values that cannot be read count
// 0 and missing taxes as none.
QList<InvoiceTotalsLine> invoiceTotalsLines(Session* session, qint32 entityId, bool withTaxes)
{
    QList<InvoiceTotalsLine> lines;
    if (!session || entityId < 1)
        return lines;
    PropertyAccess access(session, InvoiceTotalsLineItemBundle, PropertyAccess::Local);
    for (const qint32 lineId : AppServer::lineItemIdsInOrder(session, entityId)) {
        InvoiceTotalsLine line;
        if (access.setEntityId(lineId)) {
            line.rate = invoiceTotalsNumber(access.readValue(InvoiceTotalsIds::Rate));
            line.quantity = invoiceTotalsNumber(access.readValue(InvoiceTotalsIds::Quantity));
            if (withTaxes)
                line.taxes = access.readValue(InvoiceTotalsIds::Taxes).toList();
        }
        lines.append(line);
    }
    return lines;
}

double invoiceTotalsPercent(const QVariantMap& tax)
{
    return invoiceTotalsNumber(tax.value(QStringLiteral("percent")));
}

struct InvoiceTotalsTaxGroup {
    QString name;
    double amount = 0.0;
};

} // namespace

QVariant readPropertyInvoiceSumTotalExcl(Session* session, qint32 entityId)
{
    double total = 0.0;
    for (const InvoiceTotalsLine& line : invoiceTotalsLines(session, entityId, false))
        total = total + line.amount();
    return total;
}

QVariant readPropertyInvoiceSumTotalIncl(Session* session, qint32 entityId)
{
    if (!session || entityId < 1)
        return 0.0;
    const double d = invoiceTotalsDiscountFactor(session, entityId);
    double total = 0.0;
    for (const InvoiceTotalsLine& line : invoiceTotalsLines(session, entityId, true)) {
        const double net = line.net(d);
        double taxSum = 0.0;
        for (const QVariant& tax : line.taxes)
            taxSum = taxSum + (invoiceTotalsPercent(tax.toMap()) / 100) * net;
        total = total + (net + taxSum);
    }
    return total;
}

QVariant readPropertyTaxSummary(Session* session, qint32 entityId)
{
    if (!session || entityId < 1)
        return QJsonArray();
    const double d = invoiceTotalsDiscountFactor(session, entityId);
    // Keyed by the percent to two decimals (C locale) and the name; QMap orders the keys by
    // UTF-16 code units, so "19.00VAT" comes before "7.00VAT".
    QMap<QString, InvoiceTotalsTaxGroup> groups;
    const QLocale displayLocale;
    for (const InvoiceTotalsLine& line : invoiceTotalsLines(session, entityId, true)) {
        if (line.taxes.isEmpty())
            continue;
        const double net = line.net(d);
        for (const QVariant& taxValue : line.taxes) {
            const QVariantMap tax = taxValue.toMap();
            const double percent = invoiceTotalsPercent(tax);
            const QString name = tax.value(QStringLiteral("name")).toString();
            const QString key = QString::number(percent, 'f', 2) + name;
            auto group = groups.find(key);
            if (group == groups.end()) {
                // Both at once, so that a "%2" inside the name stays text.
                const QString display =
                    QStringLiteral("%1 (%2 %)").arg(name, displayLocale.toString(percent, 'g', 6));
                group = groups.insert(key, {display, 0.0});
            }
            group->amount = group->amount + (percent / 100) * net;
        }
    }
    QJsonArray summary;
    for (const InvoiceTotalsTaxGroup& group : qAsConst(groups))
        summary.append(QJsonObject{{QStringLiteral("name"), group.name}, {QStringLiteral("value"), group.amount}});
    return summary;
}
