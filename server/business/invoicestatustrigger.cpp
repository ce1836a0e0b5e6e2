/*
 * Decides what a new status of an invoice or offer sets off, in two steps around the write of its
 * values. Before the write, the stored status is compared with the requested one: a move into or
 * out of the deprecated status queues change pushes for the billed tasks and projects, and a move
 * to pending is reported to the caller. After the write, the caller has the document numbered from
 * its stored template. The steps share no state here, so the caller has to remember which guids to
 * number.
 */
#include "invoicestatustrigger.h"

#include "access/accessvalidator.h"
#include "business/invoiceserver.h"
#include "functions/serverfunction.h"
#include "links/linkserver.h"
#include "projects/projectserver.h"
#include "projects/projectsetproperties.h"
#include "protocol/pushfactory.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "schema/statusdb.h"
#include "session/session.h"
#include "tasks/taskserver.h"
#include "tasks/tasksetproperties.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonValue>

namespace AppServer {

// File-local helpers, named so that no other file of the library meets them in a unity batch.
namespace InvoiceStatusTriggerDetail {

// Status ids of the registry: the archived and the sent state.
constexpr qint32 DeprecatedStatus = 10;
constexpr qint32 PendingStatus = 6;

// A value that is no array, such as an unset property, gives an empty array, so the loops over it
// simply do not run.
QJsonArray arrayOf(const QVariant& value)
{
    return QJsonValue::fromVariant(value).toArray();
}

// A reference is a {"guid"} object; a bare guid text counts as well.
QString guidOf(const QJsonValue& reference)
{
    // Anything without a guid gives an empty text, which queueReferencedObjectModified skips.
    return reference.isString() ? reference.toString() : reference.toObject().value(QStringLiteral("guid")).toString();
}

// Queues the task's or project's own change push, as if it had been changed itself. Type 0:
// the stored type of the guid. Other types and empty guids announce nothing.
void queueReferencedObjectModified(Session* session, const QString& guid, qint32 entityType,
                                   const QString& requester)
{
    if (guid.isEmpty())
        return;
    // Callers that know the type pass it and save this lookup.
    if (entityType == 0)
        entityType = DbEntityCache::instance()->entityTypeIdFromGuid(guid, databaseOf(session));
    // Target and event name have to come from the same function, since the push is sent in the
    // name of that module and not of the invoice module.
    EventTarget target;
    QString eventName;
    if (entityType == EntityTypeIds::Project) {
        target = EventTarget(ProjectServer::staticName(), ProjectSetProperties::staticSignature());
        eventName = ProjectSetProperties::eventName(ProjectSetProperties::ProjectModified);
    } else if (entityType == EntityTypeIds::Task) {
        target = EventTarget(TaskServer::staticName(), TaskSetProperties::staticSignature());
        eventName = TaskSetProperties::eventName(TaskSetProperties::TaskModified);
    } else {
        return;
    }
    ServerFunction::queuePush(PushFactory::build(eventName, target,
                                                 {EventData(QStringLiteral("guid"), guid),
                                                  EventData(QStringLiteral("requestUserGuid"), requester)}),
                              ServerFunction::PushToSubscribers);
}

// Every task and project the document bills, once per reference.
void announceBilledObjects(Session* session, PropertyAccess& document, const QString& guid, const QString& requester)
{
    // These are the stored lines, because the trigger runs before the write; lines that the same
    // request brings along are not seen yet. A line with project P and tasks T and U queues three
    // pushes, in that order, and a second line that also bills T queues one more for T.
    const QJsonArray lines = arrayOf(document.readValue(PropertyIds::LineItems));
    for (const QJsonValue& line : lines) {
        const QJsonObject references = line.toObject().value(QStringLiteral("lineItemReferences")).toObject();
        for (const QJsonValue& project : references.value(QStringLiteral("projects")).toArray())
            queueReferencedObjectModified(session, guidOf(project), EntityTypeIds::Project, requester);
        for (const QJsonValue& task : references.value(QStringLiteral("tasks")).toArray())
            queueReferencedObjectModified(session, guidOf(task), EntityTypeIds::Task, requester);
    }

    const QJsonArray incognito = arrayOf(document.readValue(PropertyIds::IncognitoLineItems));
    for (const QJsonValue& entry : incognito) {
        const QJsonObject item = entry.toObject();
        // Unlike line item references, which are sorted into lists by type, each entry here
        // carries its type as a name. An unknown name gives 0, which has to be held back below,
        // because queueReferencedObjectModified takes 0 as the order to look the type up by guid.
        const qint32 type =
            DbEntityCache::instance()->entityTypeIdFromName(item.value(QStringLiteral("entityType")).toString());
        // An entry of no known type names neither a task nor a project.
        if (type != 0)
            queueReferencedObjectModified(session, item.value(QStringLiteral("guid")).toString(), type, requester);
    }

    LinkServer::SharedFunctionality links(session);
    // The result mixes tasks and projects without saying which is which, so each parent is passed
    // on with type 0 and its type is looked up.
    const QStringList filedUnder =
        links.enumerateLinksFast(guid, LinkTypeIds::Parent, {EntityTypeIds::Task, EntityTypeIds::Project});
    for (const QString& parent : filedUnder)
        queueReferencedObjectModified(session, parent, 0, requester);
}

} // namespace InvoiceStatusTriggerDetail

bool onBeforeInvoiceSetProperties(ProtocolEvent* event, const QJsonObject& object)
{
    using namespace InvoiceStatusTriggerDetail;
    auto* request = qobject_cast<RequestEvent*>(event);
    Session* session = request ? request->session() : nullptr;
    const QString guid = object.value(QStringLiteral("guid")).toString();
    // A missing status means that the request leaves it alone, so this returns before the document
    // is read.
    if (!session || guid.isEmpty() || !object.contains(QStringLiteral("status")))
        return false;

    // Only the guid is at hand here, not the request's Kind, so the bundle comes from the stored
    // type.
    PropertyAccess document(session, InvoiceServer::bundleOf(session, guid), guid, PropertyAccess::Local);
    // Going through QVariant turns a JSON number into text as well: 6 becomes "6" and is compared
    // with status names, not taken as a status id.
    const QString next = object.value(QStringLiteral("status")).toVariant().toString();
    const QString current = document.readValue(PropertyIds::Status).toString();
    if (next == current)
        return false;

    const StatusDb* statuses = StatusDb::instance();
    const QString deprecated = statuses->statusNameFromId(DeprecatedStatus);
    // This test comes before the one for pending and wins over it. From deprecated to pending, the
    // billed objects are announced and false is returned, so no number is made; from any other
    // status to pending, this block is skipped and the result is true.
    if (next == deprecated || current == deprecated) {
        announceBilledObjects(session, document, guid, AccessValidator::requestUserGuid(event));
        return false;
    }
    return next == statuses->statusNameFromId(PendingStatus);
}

void numberPendingInvoice(Session* session, const QString& guid)
{
    // A new PropertyAccess is opened after the write instead of keeping the trigger's one, which
    // was made while the old values were still stored.
    PropertyAccess document(session, InvoiceServer::bundleOf(session, guid), guid, PropertyAccess::Local);
    const QVariant numberTemplate = document.readValue(PropertyIds::InvoiceNumberTemplate);
    // A failure is only logged and not passed on, so the caller goes on to announce the document,
    // and its new status stays without a number.
    if (!document.writeValue(PropertyIds::InvoiceNumber, numberTemplate))
        qDebug().noquote() << "invoice" << guid << "not numbered";
}

} // namespace AppServer
