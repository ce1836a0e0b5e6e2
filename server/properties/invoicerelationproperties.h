#pragma once

#include <QVariant>
#include <QtGlobal>

namespace AppServer {
class Session;
}

// What an invoice or offer is related to, and which invoices and offers concern a task or
// project. Readers and writers of the property model's form, at global scope like the other
// properties of the planning application.

// The customer and the business of an invoice or offer: the guid of its first live "related"
// link to a customer or business, a null text without one. Writing a guid replaces the link,
// an empty text removes it; the writers refuse (false, nothing written) what their check
// (business/invoicevaluechecks.h) refuses.
QVariant readPropertyCustomerGuid(AppServer::Session* session, qint32 entityId);
bool writePropertyCustomerGuid(AppServer::Session* session, qint32 entityId, const QVariant& value);
QVariant readPropertyBusinessGuid(AppServer::Session* session, qint32 entityId);
bool writePropertyBusinessGuid(AppServer::Session* session, qint32 entityId, const QVariant& value);

// Invoices and offers of a task or project, each [{"guid", "status"}...] with every document
// once; empty arrays for a user without write_invoice. invoices: filed under the object or any
// project below it; invoicedBy: billing it directly (incognito) or through a line item;
// offers: filed directly under it; offeredBy: offering it through a line item.
QVariant readPropertyInvoices(AppServer::Session* session, qint32 entityId);
QVariant readPropertyInvoicedBy(AppServer::Session* session, qint32 entityId);
QVariant readPropertyOffers(AppServer::Session* session, qint32 entityId);
QVariant readPropertyOfferedBy(AppServer::Session* session, qint32 entityId);
// Whether the object has no parent at all, and whether it has child tasks or projects.
QVariant readPropertyTop(AppServer::Session* session, qint32 entityId);
QVariant readPropertyDeep(AppServer::Session* session, qint32 entityId);

