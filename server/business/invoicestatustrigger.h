#pragma once

#include <QJsonObject>
#include <QString>

namespace AppServer {

class ProtocolEvent;
class Session;

// What a status change of an invoice or offer causes, for one object of an
// "InvoiceSetProperties" request ({"guid", property values by name}) that passed the function's
// checks. InvoiceSetProperties calls it inside its transaction, before the object's values are
// written, so it compares the new "status" with the stored one:
// - the same status again, or no "status" at all: nothing;
// - entering or leaving "deprecated": every task and project the document bills is announced
//   with its own module's push ("TaskModified", "ProjectModified" with "guid" and
//   "requestUserGuid", to every subscriber), once per reference: the references of each line
//   item (its projects, then its tasks), the incognito line items and the tasks and projects
//   the document is filed under. The pushes are queued (ServerFunction::queuePush), so they
//   leave after the commit and not at all when the write is refused or fails. Entries without
//   a guid are skipped.
// - otherwise becoming "pending": returns true; the caller numbers the document with
//   numberPendingInvoice once the object's values are written.
// Returns false in every other case.
bool onBeforeInvoiceSetProperties(ProtocolEvent* event, const QJsonObject& object);

// Writes the document's stored "invoiceNumberTemplate" to its "invoiceNumber" (a local write:
// the number writer turns the template into the number, takes the number id from the business's
// counter and keeps a number the document already has). Call it inside the write's transaction,
// after the object's values: a template or business written by the same object is then the one
// the number is made of, and a rollback of the write takes the number and the counter back.
// A number that cannot be made (no business, no template) is simply not set.
void numberPendingInvoice(Session* session, const QString& guid);

} // namespace AppServer
