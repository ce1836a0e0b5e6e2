#pragma once

#include "protocol/dispatchresult.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtGlobal>

#include <initializer_list>

namespace AppServer {

class Session;

// Value checks of what a client writes to invoices and offers, and to a business's invoice
// counter. They read, never write: the module's request handlers run them before a write to
// answer the refusal's code, and the writers of the computed properties (properties/) run them
// too and write nothing that they refuse. They live with the business module rather than with
// the computed properties because the module's handlers, which sit below the properties, need
// them; the parsing they share with those writers is declared at the end of this file.

// Checks of the client-writable line-item properties: OK when the value may be written to
// entityId, ParameterError (3) for a value of the wrong form or one naming something it may not
// name, AccessDenied (6) for a task or project the session's user may not read. Without a
// signed-in user the server writes for itself and readability is not asked.

// An array of objects; each "guid" (when not empty) a current line item of this document, no
// guid twice; "rate" and "quantity", when present, finite numbers (finiteNumber: a text never
// counts, not even one reading as a number) or the empty text (not null); "taxes" an array of
// objects whose "percent" is absent, null or such a number (or the empty object a line without
// taxes reads as); "lineItemReferences" as checkPropertyLineItemReferences.
DispatchResult::ResponseCode checkPropertyLineItems(Session* session, qint32 entityId, const QVariant& value);
// An object whose "tasks" and "projects" (each absent or an array) name live tasks and
// projects respectively, by guid text or {"guid"} object.
DispatchResult::ResponseCode checkPropertyLineItemReferences(Session* session, qint32 entityId,
                                                             const QVariant& value);
// An array of objects whose non-empty "guid"s name live tasks or projects.
DispatchResult::ResponseCode checkPropertyIncognitoLineItems(Session* session, qint32 entityId,
                                                             const QVariant& value);

// OK when value may be written to the invoice or offer entityId, else ParameterError (3). The
// value must be an empty text or the guid of a live (not deleted) customer (business); null, a
// number or the guid of anything else is refused. A numbered document
// keeps its business: another business, or none, answers 3 once it has an invoice number.
DispatchResult::ResponseCode checkPropertyCustomerGuid(Session* session, qint32 entityId, const QVariant& value);
DispatchResult::ResponseCode checkPropertyBusinessGuid(Session* session, qint32 entityId, const QVariant& value);

// Whether a value may be written where a number is optional (an invoice's or offer's discount,
// a customer's rate and billing interval; stored text fields): a finite number (finiteNumber)
// or the empty text (no value). ParameterError otherwise, also for a text that reads as a
// number.
DispatchResult::ResponseCode checkPropertyNumberOrEmpty(Session* session, qint32 entityId, const QVariant& value);
// Whether a value may be written as a business's tax templates: an array of objects whose
// "percent" is absent, null or a finite number (finiteNumber), or the empty object a business
// without taxes reads as. ParameterError otherwise.
DispatchResult::ResponseCode checkPropertyTaxes(Session* session, qint32 entityId, const QVariant& value);

// Whether a value may be written to a business's invoice counter: a whole number >= 0 of a
// numeric type (never a text). ParameterError otherwise.
DispatchResult::ResponseCode checkPropertyInvoiceId(Session* session, qint32 entityId, const QVariant& value);
// Whether a value may be written as an invoice's or offer's number template: a text.
// ParameterError otherwise.
DispatchResult::ResponseCode checkPropertyInvoiceNumber(Session* session, qint32 entityId, const QVariant& value);

// A value check of one property, as those above, and a property name with its check.
using PropertyValueCheck = DispatchResult::ResponseCode (*)(Session* session, qint32 entityId, const QVariant& value);
struct CheckedProperty
{
    const char* name;
    PropertyValueCheck check;
};
// Runs the check of every entry of checks whose name properties holds, in the order of checks,
// against entityId: OK, or the first refusal's code. Reads only, so callers run it before any
// write.
DispatchResult::ResponseCode checkPropertyValues(Session* session, qint32 entityId, const QJsonObject& properties,
                                                 std::initializer_list<CheckedProperty> checks);

// What the checks and the computed properties' writers share, so that a writer stores exactly
// what its check accepted.

// The keys of the line items' value forms: an element's or reference's "guid", and the
// "tasks" and "projects" of a references value.
extern const QString LineItemGuidKey;
extern const QString LineItemTasksKey;
extern const QString LineItemProjectsKey;

// The value as a list when it is an array of some form (a JSON array, a variant or string
// list, a JSON value holding an array); false for anything else.
bool lineItemList(const QVariant& value, QVariantList* list);
// The value as a map when it is an object of some form (a JSON object, a variant map or hash,
// a JSON value holding an object); false for anything else.
bool lineItemMap(const QVariant& value, QVariantMap* map);
// Checks a references value as checkPropertyLineItemReferences does and gives its task and
// project guids, each once, in their written order.
DispatchResult::ResponseCode lineItemParseReferences(Session* session, const QVariant& value, QStringList* tasks,
                                                     QStringList* projects);
// Checks an incognito value as checkPropertyIncognitoLineItems does and gives its non-empty
// guids, each once, in their written order.
DispatchResult::ResponseCode lineItemParseIncognito(Session* session, const QVariant& value, QStringList* guids);

// The guid of the first live "related" target of the type of an invoice or offer (its customer
// or business), a null text without one or for an entity without guid.
QVariant invoiceRelationTarget(Session* session, qint32 entityId, qint32 type);
// A customer or business value as text, the empty text meaning none; false for any other kind
// of value, null included.
bool invoiceRelationText(const QVariant& value, QString* text);

// A whole number >= 0 that the invoice counter column holds and its reader gives back as an
// int: a value of a numeric type without fraction, up to INT_MAX. False for anything else, a
// text of a number included.
bool invoiceNumberWholeId(const QVariant& value, qint64* number);

} // namespace AppServer
