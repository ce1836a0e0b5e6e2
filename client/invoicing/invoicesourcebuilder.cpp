/*
 * Fills an editor from a task, a project or an offer. build() asks for the type of the guid and
 * onType() picks the way: a task becomes one line, a project's tree is loaded and searched for
 * parts that no other document bills, and an offer is opened in a second editor and copied.
 * Replies arrive later in lambdas that have the editor as receiver, so they are dropped when it is
 * destroyed. The requests are tied to the editor's busy state, on which the loaded signal and the
 * offer copy wait.
 */
#include "invoicesourcebuilder.h"

#include "foundation/busyobject.h"
#include "foundation/datetimeutils.h"
#include "session/dirtyobject.h"
#include "framework/entitysemantics.h"
#include "generic/genericclient.h"
#include "invoicing/invoicelistitem.h"
#include "framework/invoicesemantics.h"
#include "invoicing/lineitem.h"
#include "invoicing/openinvoice.h"
#include "session/orvosession.h"
#include "wbs/wbsclient.h"

#include <QPointer>

namespace SourceKeys {
// The same constants serve to ask for fields and to read them from the replies, so a changed name
// takes effect on both sides.
const QString Guid = QStringLiteral("guid");
const QString Status = QStringLiteral("status");
const QString Invoices = QStringLiteral("invoices");
const QString Children = QStringLiteral("children");
const QString EntityType = QStringLiteral("entityType");
const QString StartDate = QStringLiteral("startDate");
const QString FinishDate = QStringLiteral("finishDate");
} // namespace SourceKeys

void InvoiceSourceBuilder::build(OpenInvoice* editor, const QString& guid, const QString& replaceGuid)
{
    OrvoSession* session = editor->session();
    auto* client = session ? session->createClient<AppServer::GenericClient>(OrvoSession::Main) : nullptr;
    if (!client)
        return;
    editor->busyObject()->busyDuringObjectLifetime(client);
    QObject::connect(client, &AppServer::GenericClient::sigGetGenericProperties, editor,
                     [editor, guid, replaceGuid](const QJsonArray& objects) {
                         onType(editor, guid, replaceGuid, objects);
                     });
    client->getGenericProperties({guid}, {SourceKeys::EntityType});
    client->setDone();
}

void InvoiceSourceBuilder::onType(OpenInvoice* editor, const QString& guid, const QString& replaceGuid,
                                  const QJsonArray& objects)
{
    // An empty answer names no type, so the editor stays as it is.
    if (objects.isEmpty())
        return;
    const auto type = EntitySemantics::entityTypeFromString(objects.first().toObject().value(SourceKeys::EntityType).toString());
    switch (type) {
    case EntitySemantics::EntityTask: {
        // A task's line stands for the replaced one at once: it is made here, filled later.
        int row = -1;
        if (!replaceGuid.isEmpty()) {
            // The row has to be found before the old line is removed, because the new line takes
            // its place. It stays -1 when no line refers to replaceGuid, and the new line is made
            // all the same.
            row = rowOfLine(editor, replaceGuid);
            if (row >= 0)
                editor->removeLineItem(editor->lineItems().at(row));
        }
        editor->newLineItemFromTask(guid, row);
        break;
    }
    case EntitySemantics::EntityProject:
        buildFromProject(editor, guid, replaceGuid);
        break;
    case EntitySemantics::EntityOffer:
        // replaceGuid is not passed on: an offer replaces all lines of the editor, not a single
        // one.
        buildFromOffer(editor, guid);
        break;
    default:
        break;
    }
}

void InvoiceSourceBuilder::buildFromProject(OpenInvoice* editor, const QString& guid, const QString& replaceGuid)
{
    auto* client = editor->session()->createClient<AppServer::WbsClient>(OrvoSession::Main);
    if (!client)
        return;
    editor->setParentGuid(guid);
    editor->busyObject()->busyDuringObjectLifetime(client);
    QObject::connect(client, &AppServer::WbsClient::loadTreeResult, editor,
                     [editor, replaceGuid](const QJsonObject&, const QJsonObject& result) {
                         onTree(editor, replaceGuid, result);
                     });
    const QString task = EntitySemantics::stringFromEntityType(EntitySemantics::EntityTask);
    // Asks for the start and finish dates of the task nodes. collectPeriod() reads them from each
    // node's additionalProperties and takes no dates from nodes that come without them.
    client->loadTree(guid, QString(), {}, {}, {{task, {SourceKeys::StartDate, SourceKeys::FinishDate}}});
    client->setDone();
    // Once the tree is in and every line made from it has filled itself.
    QPointer<OpenInvoice> guard(editor);
    editor->busyObject()->runWhenIdle([guard] {
        if (guard)
            Q_EMIT guard->loaded();
    });
}

// Tree nodes name their invoices by guid only; this index lets isBilledElsewhere() find the
// status. Entries without a guid are left out, and of two with the same guid the later one stays.
QHash<QString, QJsonObject> InvoiceSourceBuilder::invoicesByGuid(const QJsonArray& invoices)
{
    QHash<QString, QJsonObject> byGuid;
    for (const QJsonValue& value : invoices) {
        const QJsonObject invoice = value.toObject();
        const QString guid = invoice.value(SourceKeys::Guid).toString();
        if (!guid.isEmpty())
            byGuid.insert(guid, invoice);
    }
    return byGuid;
}

// One other invoice that is not deprecated is enough. If a node lists the own document and a
// deprecated one, the result is false; with a rejected one added it is true. A guid missing from
// invoices has an empty status, which maps to None and therefore counts as billed.
bool InvoiceSourceBuilder::isBilledElsewhere(const QJsonObject& node, const QHash<QString, QJsonObject>& invoices,
                                             const QString& ownGuid)
{
    const InvoiceSemantics* semantics = InvoiceSemantics::instance();
    for (const QJsonValue& entry : node.value(SourceKeys::Invoices).toArray()) {
        const QString guid = entry.toString();
        if (guid == ownGuid)
            continue;
        const QString status = invoices.value(guid).value(SourceKeys::Status).toString();
        if (semantics->statusFromValue(status) != InvoiceSemantics::Deprecated)
            return true;
    }
    return false;
}

namespace {

// Both walks write their results into the same out. The struct holds references only, so it must
// not outlive the call of linesOfTree() that makes it.
struct TreeWalk
{
    const QHash<QString, QJsonObject>& invoices;
    const QString& ownGuid;
    InvoiceSourceBuilder::TreeLines& out;

    // A part billed elsewhere gives way to its children; any other part becomes one line that
    // covers its whole subtree.
    void addLines(const QJsonObject& node)
    {
        if (InvoiceSourceBuilder::isBilledElsewhere(node, invoices, ownGuid)) {
            // If a part P and its childless task T1 are billed elsewhere but its task T2 is not, P
            // gives a line for T2 alone. If P were free, it would give a single line for P and the
            // walk would not go down to the tasks.
            for (const QJsonValue& child : node.value(SourceKeys::Children).toArray())
                addLines(child.toObject());
            return;
        }
        const auto type = EntitySemantics::entityTypeFromString(node.value(SourceKeys::EntityType).toString());
        // A free part of another type gives no line, and its children are not visited either.
        if (type == EntitySemantics::EntityTask || type == EntitySemantics::EntityProject)
            out.lines.append({node.value(SourceKeys::Guid).toString(), int(type)});
    }

    // Unlike addLines(), this goes on below a free part, because the one line made for it covers
    // the dates of the whole subtree. A node billed elsewhere adds no dates itself, but its
    // children still can.
    void collectPeriod(const QJsonObject& node)
    {
        const QJsonObject properties = node.value(QStringLiteral("additionalProperties")).toObject();
        if (!properties.isEmpty() && !InvoiceSourceBuilder::isBilledElsewhere(node, invoices, ownGuid)) {
            const QDateTime start = utcDateTimeFromString(properties.value(SourceKeys::StartDate).toString());
            const QDateTime finish = utcDateTimeFromString(properties.value(SourceKeys::FinishDate).toString());
            // Both ends widen independently and may come from different nodes: 3 to 10 May and 7
            // to 20 May together give 3 to 20 May.
            if (start.isValid() && (!out.earliestStart.isValid() || start < out.earliestStart))
                out.earliestStart = start;
            if (finish.isValid() && (!out.latestFinish.isValid() || finish > out.latestFinish))
                out.latestFinish = finish;
        }
        for (const QJsonValue& child : node.value(SourceKeys::Children).toArray())
            collectPeriod(child.toObject());
    }
};

} // namespace

// The root becomes a line itself only when it has no children. Otherwise the walk starts at its
// children, so a project with two free tasks gives two lines and not one for the project; the
// root's own invoices and dates are then not looked at.
InvoiceSourceBuilder::TreeLines InvoiceSourceBuilder::linesOfTree(const QJsonObject& rootNode,
                                                                  const QHash<QString, QJsonObject>& invoices,
                                                                  const QString& ownGuid)
{
    TreeLines out;
    TreeWalk walk{invoices, ownGuid, out};
    const QJsonArray children = rootNode.value(SourceKeys::Children).toArray();
    if (children.isEmpty()) {
        walk.addLines(rootNode);
        walk.collectPeriod(rootNode);
        return out;
    }
    for (const QJsonValue& child : children) {
        walk.addLines(child.toObject());
        walk.collectPeriod(child.toObject());
    }
    return out;
}

void InvoiceSourceBuilder::onTree(OpenInvoice* editor, const QString& replaceGuid, const QJsonObject& result)
{
    const QJsonObject root = result.value(QStringLiteral("rootNode")).toObject();
    if (root.isEmpty())
        return; // a failed load: the document and its lines stay as they are
    const TreeLines tree = linesOfTree(root, invoicesByGuid(result.value(SourceKeys::Invoices).toArray()), editor->guid());

    int row = -1;
    if (!replaceGuid.isEmpty()) {
        // When the line to replace is no longer there, row stays -1 and the lines of the tree are
        // added without removing anything.
        row = rowOfLine(editor, replaceGuid);
        if (row >= 0 && tree.lines.isEmpty())
            return; // nothing would replace it
        if (row >= 0)
            editor->removeLineItem(editor->lineItems().at(row));
    }
    // Every line goes to the same row, so a replacement reads in reverse walk order.
    for (const auto& line : tree.lines) {
        if (line.second == EntitySemantics::EntityTask)
            editor->newLineItemFromTask(line.first, row);
        else
            editor->newLineItemFromProject(line.first, row);
    }
    // A replacement changes lines only. Name and period are taken over just when the project fills
    // the document as a whole.
    if (!replaceGuid.isEmpty())
        return;
    const QString name = root.value(QStringLiteral("name")).toString();
    if (!name.isEmpty())
        editor->invoiceItem()->setName(name);
    applyPeriod(editor, tree.earliestStart, tree.latestFinish);
}

// Avoids a half-set period: when only one end is known, both dates get it, so a lone finish of 20
// May makes the period 20 May to 20 May. With neither end valid the record keeps its dates.
void InvoiceSourceBuilder::applyPeriod(OpenInvoice* editor, const QDateTime& earliestStart,
                                       const QDateTime& latestFinish)
{
    InvoiceListItem* record = editor->invoiceItem();
    if (earliestStart.isValid()) {
        record->setStartDate(earliestStart);
        if (!latestFinish.isValid())
            record->setFinishDate(earliestStart);
    }
    if (latestFinish.isValid()) {
        record->setFinishDate(latestFinish);
        if (!earliestStart.isValid())
            record->setStartDate(latestFinish);
    }
}

void InvoiceSourceBuilder::buildFromOffer(OpenInvoice* editor, const QString& guid)
{
    // As a child of the editor the second one goes with it at the latest; copyOffer() normally
    // removes it sooner.
    auto* offer = new OpenInvoice(editor);
    offer->setInvoiceOfferStyle(true);
    offer->setSession(editor->session());
    // Has to come before runBeforeIdle(), since the copy waits on the editor's busy state and that
    // must include the loading of the offer.
    editor->busyObject()->connectBusyObject(offer->busyObject());
    offer->load(guid);
    QPointer<OpenInvoice> guard(offer);
    editor->busyObject()->runBeforeIdle([editor, guard] {
        if (guard)
            copyOffer(editor, guard);
    });
}

void InvoiceSourceBuilder::copyOffer(OpenInvoice* editor, OpenInvoice* offer)
{
    // Deletion happens only once control is back in the event loop, so the offer and its lines can
    // still be read throughout this function.
    offer->deleteLater();
    editor->setIncognitoLineItems(offer->incognitoLineItems());
    editor->invoiceItem()->setPaymentTerms(offer->invoiceItem()->paymentTerms());
    editor->invoiceItem()->setDescription(offer->invoiceItem()->description());

    QVector<LineItem*> lines;
    QStringList referenced;
    for (LineItem* offerLine : offer->lineItems()) {
        LineItem* line = editor->makeLineItem();
        // The round trip through JSON copies the content without keeping a pointer into the offer,
        // which is about to be deleted.
        line->fromJson(offerLine->toJson());
        line->setGuid(QString()); // saved as a new line of this document
        for (const QJsonValue& task : line->referencedTasks())
            referenced.append(task.toString());
        for (const QJsonValue& project : line->referencedProjects())
            referenced.append(project.toString());
        lines.append(line);
    }
    editor->replaceLineItems(lines);
    // Without references there is nothing to ask and the record keeps its dates. Guids named by
    // several lines stay in the list repeatedly, which cannot change an earliest or latest date.
    if (!referenced.isEmpty())
        askReferenceDates(editor, referenced);
    editor->dirtyObject()->setToDirty();
}

// Takes the period from the referenced tasks and projects as they are now, not from the dates of
// the offer. The answer comes after copyOffer() has returned, so the lines are in place before the
// dates.
void InvoiceSourceBuilder::askReferenceDates(OpenInvoice* editor, const QStringList& guids)
{
    auto* client = editor->session() ? editor->session()->createClient<AppServer::GenericClient>(OrvoSession::Main)
                                     : nullptr;
    if (!client)
        return;
    editor->busyObject()->busyDuringObjectLifetime(client);
    QObject::connect(client, &AppServer::GenericClient::sigGetGenericProperties, editor,
                     [editor](const QJsonArray& objects) {
                         QDateTime earliestStart;
                         QDateTime latestFinish;
                         for (const QJsonValue& value : objects) {
                             const QJsonObject object = value.toObject();
                             const QDateTime start = utcDateTimeFromString(object.value(SourceKeys::StartDate).toString());
                             const QDateTime finish = utcDateTimeFromString(object.value(SourceKeys::FinishDate).toString());
                             // The same widening as in collectPeriod(), but without the test for
                             // other invoices, because the offer's lines are already chosen.
                             if (start.isValid() && (!earliestStart.isValid() || start < earliestStart))
                                 earliestStart = start;
                             if (finish.isValid() && (!latestFinish.isValid() || finish > latestFinish))
                                 latestFinish = finish;
                         }
                         applyPeriod(editor, earliestStart, latestFinish);
                     });
    client->getGenericProperties(guids, {SourceKeys::StartDate, SourceKeys::FinishDate});
    client->setDone();
}

// Compares only the first task and the first project of a line, so a line that has guid in a later
// place is not found. Of several matching lines the topmost one counts.
int InvoiceSourceBuilder::rowOfLine(OpenInvoice* editor, const QString& guid)
{
    const QVector<LineItem*>& lines = editor->lineItems();
    for (int row = 0; row < lines.size(); ++row) {
        const QJsonArray tasks = lines.at(row)->referencedTasks();
        const QJsonArray projects = lines.at(row)->referencedProjects();
        if ((!tasks.isEmpty() && tasks.first().toString() == guid)
            || (!projects.isEmpty() && projects.first().toString() == guid))
            return row;
    }
    return -1;
}
