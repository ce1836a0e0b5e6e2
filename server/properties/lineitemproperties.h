#pragma once

#include <QList>
#include <QVariant>
#include <QtGlobal>

namespace AppServer {
class Session;
}

// The rows of an invoice or offer: line items, child entities of the document kept in the
// document's stored order, each with its own name, annotation, rate, quantity, taxes, the tasks
// and projects it stands for, and (offers) the entity type it becomes when the offer turns
// into work. Readers and writers of the property model's form, at global scope like the other
// properties of the planning application.
//
// Every writer refuses (false, nothing written) what its value check refuses (checkProperty...
// in business/invoicevaluechecks.h), so no caller reaches another document's lines or a task the
// requester may not read. The checks only read; request handlers run them first to answer the
// refusal's code.

// The live line items in their stored order, as JSON objects: "guid" plus every line-item
// property that has a value ("name", "annotation", "rate", "quantity", "lineItemReferences",
// "taxes", "spawnAsType"). An empty array without line items.
QVariant readPropertyLineItems(AppServer::Session* session, qint32 entityId);
// Makes the document's line items the written array, in its order: an element without "guid"
// becomes a new line item, one with a "guid" rewrites that current line item of this
// document, and current line items left out are marked deleted. "spawnAsType" is written for
// offers only. All of it in one savepoint: false, with the lines as they were, when the check
// refuses or the store fails.
bool writePropertyLineItems(AppServer::Session* session, qint32 entityId, const QVariant& value);

// {"tasks": [{"guid"}...], "projects": [{"guid", "deep"}...]} of a line item, each in its
// stored order.
QVariant readPropertyLineItemReferences(AppServer::Session* session, qint32 entityId);
// Written as {"tasks": [guid...], "projects": [guid...]} (elements may also be the read
// form's {"guid"} objects). Unchanged lists change nothing; otherwise the references are
// replaced and "TaskModified"/"ProjectModified" are queued for every task and project of the
// new value (ServerFunction::queuePush: they leave with the caller's PushBatch after its
// commit, and not at all without one).
bool writePropertyLineItemReferences(AppServer::Session* session, qint32 entityId, const QVariant& value);

// Tasks and projects the document covers without a visible line: [{"guid", "entityType"}...],
// all tasks first, then all projects, each group in stored order. Written as an array of
// objects whose "guid" counts (elements without one are ignored); links to the customer and
// business stay.
QVariant readPropertyIncognitoLineItems(AppServer::Session* session, qint32 entityId);
bool writePropertyIncognitoLineItems(AppServer::Session* session, qint32 entityId, const QVariant& value);

// The entity type name a line item becomes ("task", "project"); invalid when none is stored.
// A name no entity type has stores none.
QVariant readPropertySpawnAsType(AppServer::Session* session, qint32 entityId);
bool writePropertySpawnAsType(AppServer::Session* session, qint32 entityId, const QVariant& value);

// The entity ids of the document's live line items in the order readPropertyLineItems gives
// them (the editor's row order); empty for an entity without line items or without guid.
QList<qint32> lineItemIdsInOrder(AppServer::Session* session, qint32 entityId);

namespace AppServer {

using ::lineItemIdsInOrder;

} // namespace AppServer
