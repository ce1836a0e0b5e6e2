/*
 * Reads and replaces the customer and business links of an invoice or offer, and lists the
 * invoices and offers that concern a task or project. Both writers pass their check first and then
 * share one routine that swaps the link inside a savepoint. The four list readers first test the
 * object and the user's access, then gather document guids by following links, drop repeats while
 * keeping the order, and finally turn the guids into JSON entries with a status. No state is kept
 * between calls, so each read follows the links again.
 */
#include "invoicerelationproperties.h"

#include "access/accessvalidator.h"
#include "business/invoicevaluechecks.h"
#include "db/sqlsavepoint.h"
#include "links/linkserver.h"
#include "relations/entitylinks.h"
#include "schema/applicationids.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "session/session.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QStringList>

#include <algorithm>

using AppServer::DispatchResult;
using AppServer::Session;

namespace {

namespace InvoiceRelationLink = AppServer::LinkTypeIds;
namespace InvoiceRelationEntity = AppServer::EntityTypeIds;
using InvoiceRelationLinks = AppServer::LinkServer::SharedFunctionality;

constexpr qint32 InvoiceRelationLineItemType = 16;
// Has to agree with InvoiceNumberBusinessEntity in invoicenumberproperties.cpp: numbering finds
// its counter through the business linked under this type.
constexpr qint32 InvoiceRelationBusinessType = 18;
constexpr qint32 InvoiceRelationInvoiceBundle = 11;
constexpr qint32 InvoiceRelationOfferBundle = 12;
// A permission id for the access validator; it equals the invoice bundle id above only in value,
// so the two must not be merged.
constexpr int InvoiceRelationWriteInvoice = 11;

// Replaces the entity's link to the old target of the type by one to the new target.
bool invoiceRelationWrite(Session* session, qint32 entityId, const QVariant& value, qint32 type)
{
    // The result can be ignored because both callers get here only after their check returned OK
    // for the same value.
    QString target;
    AppServer::invoiceRelationText(value, &target);
    // An unchanged target succeeds without opening a savepoint. Qt compares a null and an empty
    // text as equal, so removing a link that does not exist also ends here.
    const QString old = AppServer::invoiceRelationTarget(session, entityId, type).toString();
    if (target == old)
        return true;
    const AppServer::EntityLinks own(session, entityId);
    // Removal and addition form one unit: a return before the commit undoes both, so a failed
    // addition cannot leave the document without its old link.
    AppServer::SqlSavepoint savepoint(own.database());
    if (!savepoint.isActive())
        return false;
    {
        InvoiceRelationLinks store(session);
        if (!old.isEmpty() && !store.removeLinks(InvoiceRelationLink::Related, own.guid(), {old}).first)
            return false;
        if (!target.isEmpty()) {
            // Success with an empty list of added links counts as failure too; otherwise the old
            // link would be removed with nothing in its place.
            const QPair<bool, QStringList> added = store.addLinks(InvoiceRelationLink::Related, own.guid(), {target});
            if (!added.first || added.second.isEmpty())
                return false;
        }
    }
    return savepoint.commit();
}

// The documents as [{"guid", "status"}...]; the status read through the document's bundle,
// left out when it has none.
QJsonArray invoiceRelationList(Session* session, const QStringList& guids, qint32 bundleId)
{
    // One accessor serves the whole list: the property is chosen once and only the entity changes
    // per guid.
    AppServer::PropertyAccess access(session, bundleId, AppServer::PropertyAccess::Local);
    access.setProperty(AppServer::PropertyIds::Status);
    QJsonArray list;
    for (const QString& guid : guids) {
        QJsonObject entry{{QStringLiteral("guid"), guid}};
        // A document that cannot be selected keeps its entry, with the guid alone, so the list
        // always has as many entries as guids.
        const QVariant status = access.setEntityFromGuid(guid) ? access.readValue() : QVariant();
        if (status.isValid())
            entry.insert(QStringLiteral("status"), QJsonValue::fromVariant(status));
        list.append(entry);
    }
    return list;
}

// The four lists are money matters: only users with write_invoice see them.
bool invoiceRelationMayRead(Session* session)
{
    if (!session || !session->database())
        return false;
    return AppServer::AccessValidator::instance()->validateAccess(session->userGuid(), InvoiceRelationWriteInvoice,
                                                                  session->database());
}

// Keeps the first position of each guid: [a, b] followed by [b, c] gives [a, b, c]. Starting from
// an empty list, it also removes repeats within guids itself.
void invoiceRelationAppendNew(QStringList* list, const QStringList& guids)
{
    for (const QString& guid : guids) {
        if (!list->contains(guid))
            list->append(guid);
    }
}

// The documents of the type whose line items reference the object, each once, after those
// already in documents.
void invoiceRelationThroughLines(Session* session, InvoiceRelationLinks& store, const QString& guid, qint32 type,
                                 QStringList* documents)
{
    // Two steps: from the object to the line items that reference it, then from each line item to
    // its parent of the wanted type. An invoice with two such lines is reached twice but appended
    // once.
    const QStringList lines = AppServer::EntityLinks(session, guid, &store)
                                  .fast(InvoiceRelationLink::RelatedBy, {InvoiceRelationLineItemType});
    for (const QString& line : lines)
        invoiceRelationAppendNew(documents,
                                 AppServer::EntityLinks(session, line, &store).fast(InvoiceRelationLink::Parent, {type}));
}

} // namespace

QVariant readPropertyCustomerGuid(Session* session, qint32 entityId)
{
    return AppServer::invoiceRelationTarget(session, entityId, InvoiceRelationEntity::Customer);
}

bool writePropertyCustomerGuid(Session* session, qint32 entityId, const QVariant& value)
{
    return AppServer::checkPropertyCustomerGuid(session, entityId, value) == DispatchResult::OK
           && invoiceRelationWrite(session, entityId, value, InvoiceRelationEntity::Customer);
}

QVariant readPropertyBusinessGuid(Session* session, qint32 entityId)
{
    return AppServer::invoiceRelationTarget(session, entityId, InvoiceRelationBusinessType);
}

// Replacing the business does not touch a number already given; the numbering reads this link only
// while the document has no number id of its own.
bool writePropertyBusinessGuid(Session* session, qint32 entityId, const QVariant& value)
{
    return AppServer::checkPropertyBusinessGuid(session, entityId, value) == DispatchResult::OK
           && invoiceRelationWrite(session, entityId, value, InvoiceRelationBusinessType);
}

QVariant readPropertyInvoices(Session* session, qint32 entityId)
{
    const AppServer::EntityLinks own(session, entityId);
    if (!own.isValid() || !invoiceRelationMayRead(session))
        return QJsonArray();
    InvoiceRelationLinks store(session);
    // The projects below the object, depth first and each once, even should stored links of
    // older versions form a cycle.
    QStringList projects;
    // Seeded with the object itself, so a cycle leading back to it does not list it among its own
    // subprojects.
    QSet<QString> seen{own.guid()};
    QStringList pending = AppServer::EntityLinks(session, own.guid(), &store)
                              .fast(InvoiceRelationLink::Child, {InvoiceRelationEntity::Project});
    // takeLast works from the end, so children are pushed in reverse to be visited in link order.
    // With children A and B, and A1 below A, the walk gives A, A1, B.
    std::reverse(pending.begin(), pending.end());
    while (!pending.isEmpty()) {
        const QString project = pending.takeLast();
        // Projects are marked when taken, not when pushed, so one reachable by two paths can wait
        // in pending twice; the second is dropped here.
        if (seen.contains(project))
            continue;
        seen.insert(project);
        projects.append(project);
        QStringList children = AppServer::EntityLinks(session, project, &store)
                                   .fast(InvoiceRelationLink::Child, {InvoiceRelationEntity::Project});
        std::reverse(children.begin(), children.end());
        pending.append(children);
    }
    QStringList invoices;
    // The object's own invoices come first, then those of the projects in walk order.
    invoiceRelationAppendNew(&invoices, own.fast(InvoiceRelationLink::Child, {InvoiceRelationEntity::Invoice}));
    for (const QString& project : qAsConst(projects))
        invoiceRelationAppendNew(&invoices, AppServer::EntityLinks(session, project, &store)
                                                .fast(InvoiceRelationLink::Child, {InvoiceRelationEntity::Invoice}));
    return invoiceRelationList(session, invoices, InvoiceRelationInvoiceBundle);
}

QVariant readPropertyInvoicedBy(Session* session, qint32 entityId)
{
    const AppServer::EntityLinks own(session, entityId);
    if (!own.isValid() || !invoiceRelationMayRead(session))
        return QJsonArray();
    InvoiceRelationLinks store(session);
    QStringList invoices;
    // Directly related invoices go first; one that also bills the object through a line item keeps
    // that earlier place.
    invoiceRelationAppendNew(&invoices, AppServer::EntityLinks(session, own.guid(), &store)
                                            .fast(InvoiceRelationLink::RelatedBy, {InvoiceRelationEntity::Invoice}));
    invoiceRelationThroughLines(session, store, own.guid(), InvoiceRelationEntity::Invoice, &invoices);
    return invoiceRelationList(session, invoices, InvoiceRelationInvoiceBundle);
}

QVariant readPropertyOffers(Session* session, qint32 entityId)
{
    const AppServer::EntityLinks own(session, entityId);
    if (!own.isValid() || !invoiceRelationMayRead(session))
        return QJsonArray();
    QStringList offers;
    // Only direct children are read; unlike the invoices, offers of projects further down are not
    // gathered.
    invoiceRelationAppendNew(&offers, own.fast(InvoiceRelationLink::Child, {InvoiceRelationEntity::Offer}));
    return invoiceRelationList(session, offers, InvoiceRelationOfferBundle);
}

QVariant readPropertyOfferedBy(Session* session, qint32 entityId)
{
    const AppServer::EntityLinks own(session, entityId);
    if (!own.isValid() || !invoiceRelationMayRead(session))
        return QJsonArray();
    InvoiceRelationLinks store(session);
    QStringList offers;
    // Line items are the only route here; an offer related directly to the object is not looked
    // up.
    invoiceRelationThroughLines(session, store, own.guid(), InvoiceRelationEntity::Offer, &offers);
    return invoiceRelationList(session, offers, InvoiceRelationOfferBundle);
}

QVariant readPropertyTop(Session* session, qint32 entityId)
{
    // No type list is passed, so a parent of any type makes this false.
    return AppServer::EntityLinks(session, entityId).fast(InvoiceRelationLink::Parent).isEmpty();
}

QVariant readPropertyDeep(Session* session, qint32 entityId)
{
    // One lookup covers both types; a single child project or task is enough for true.
    return !AppServer::EntityLinks(session, entityId)
                .fast(InvoiceRelationLink::Child, {InvoiceRelationEntity::Project, InvoiceRelationEntity::Task})
                .isEmpty();
}
