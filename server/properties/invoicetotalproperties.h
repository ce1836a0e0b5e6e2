#pragma once

#include <QVariant>
#include <QtGlobal>

namespace AppServer {
class Session;
}

// The money figures of an invoice or offer, computed from its live line items on every read and
// summed in the line items' stored order. Everything stays an IEEE double in the editor's order
// of operations (net = rq - d * rq with d = discount / 100; each tax = percent / 100 * net) and
// is never rounded here: the editor computes the same figures and must agree to the last bit. A
// rate, quantity, discount or percent that is missing or not a finite number counts 0.

// The sum of rate * quantity over the line items; neither discount nor taxes.
QVariant readPropertyInvoiceSumTotalExcl(AppServer::Session* session, qint32 entityId);
// The sum of each line's discounted net plus its taxes.
QVariant readPropertyInvoiceSumTotalIncl(AppServer::Session* session, qint32 entityId);
// The taxes of an invoice grouped by percent (to two decimals) and name, as
// {"name": "<tax name> (<percent> %)", "value": amount} in ascending order of the group key; a
// group shows the percent of the line that opened it. Lines without taxes are left out.
QVariant readPropertyTaxSummary(AppServer::Session* session, qint32 entityId);
