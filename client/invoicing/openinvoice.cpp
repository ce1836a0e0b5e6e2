/*
 * Holds one invoice or offer while it is edited: it loads the document from the server, computes
 * its sums, tracks unsaved changes and writes it back. The busy object orders the work: loads and
 * saves wait for idle, a request's client keeps the editor busy until it is gone, and an idle
 * callback then reads the shared Outcome to tell success from failure. The same busy count
 * separates arriving server values from the user's edits of the document's items. Notices of the
 * user's own changes elsewhere reload the editor, or bring only the server-written fields when
 * unsaved values must survive.
 */
#include "openinvoice.h"

#include "business/businesslistitem.h"
#include "business/customerlistitem.h"
#include "business/invoiceclient.h"
#include "business/invoicefilecontexts.h"
#include "files/filelistbackend.h"
#include "foundation/asyncresult.h"
#include "foundation/datetimeutils.h"
#include "session/dirtyobject.h"
#include "framework/modulefailurerelay.h"
#include "framework/responsetext.h"
#include "invoicing/invoicelistitem.h"
#include "invoicing/invoicelocale.h"
#include "invoicing/invoicepdffiles.h"
#include "invoicing/invoicesourcebuilder.h"
#include "invoicing/lineitem.h"
#include "invoicing/lineitemswithdescriptionfilter.h"
#include "invoicing/offerprojectspawner.h"
#include "invoicing/tax.h"
#include "locale/localesemantics.h"
#include "messaging/mailclient.h"
#include "messaging/maillistbackend.h"
#include "messaging/mailsemantics.h"
#include "protocol/dispatchresult.h"
#include "protocol/eventdata.h"

#include <QMap>
#include <QSet>

using AppServer::EventData;
using AppServer::InvoiceClient;

namespace {

// The names a load asks for, in the order the server answers them; built once.
const QStringList& invoiceProperties()
{
    static const QStringList names{
        "name", "annotation", "customerGuid", "businessGuid", "startDate", "finishDate", "dueDate", "issueDate",
        "invoiceNumber", "invoiceNumberTemplate", "discount", "invoiceReference", "paymentTerms", "lineItems",
        "status", "statusHistory", "lastModifiedTime", "incognitoLineItems", "payDate"};
    return names;
}

// Unlike an invoice, an offer asks for no start, finish, due or pay date, but for its preamble,
// validity and confirmation texts.
const QStringList& offerProperties()
{
    static const QStringList names{
        "name", "annotation", "customerGuid", "businessGuid", "issueDate", "invoiceNumber",
        "invoiceNumberTemplate", "discount", "invoiceReference", "paymentTerms", "lineItems", "status",
        "statusHistory", "lastModifiedTime", "preamble", "offerValidity", "offerConfirmation", "incognitoLineItems"};
    return names;
}

// What the server alone writes: an editor with unsaved values takes these on the user's own
// change made elsewhere (a status change), without touching what was typed. Offers have no pay
// date.
QStringList serverWrittenProperties(bool offer)
{
    QStringList names{"invoiceNumber", "status", "statusHistory", "lastModifiedTime"};
    if (!offer)
        names << QStringLiteral("payDate");
    return names;
}

// A missing or non-numeric percent counts as 0, so such a tax adds nothing to the sums.
double percentOf(const QJsonValue& tax)
{
    return tax.toObject().value(QStringLiteral("percent")).toDouble(0);
}

} // namespace

// What a request learnt by the time the editor is idle again.
struct OpenInvoice::Outcome
{
    // Stays false unless the answer handler sets it. The handler and the idle callback share the
    // object through a shared_ptr, since both run after the method that made the request has
    // returned.
    bool confirmed = false;
    // The failure's response code, or ResponseText::Timeout.
    int code = ResponseText::Timeout;
};

OpenInvoice::OpenInvoice(QObject* parent)
    : SessionObject(parent)
    , m_dirtyObject(new DirtyObject(this))
    , m_invoiceItem(new InvoiceListItem(this, false))
    , m_businessItem(new BusinessListItem(this, true))
    , m_customerItem(new CustomerListItem(this, true))
    , m_lineItemModel(new GenericModel<LineItem>(this))
    , m_lineItemsWithDescriptionFilter(new LineItemsWithDescriptionFilter(this))
    , m_fileList(new FileListBackend(this))
    , m_relatedMails(new MailListBackend(this))
{
    m_lineItemsWithDescriptionFilter->setSourceModel(m_lineItemModel);
    m_fileList->setFileContext(AppServer::InvoiceFileContexts::instance()->text(AppServer::InvoiceFileContexts::Attachment));
    m_fileList->setSupportedMimeTypes(QJsonArray{QStringLiteral("application/pdf")});
    m_relatedMails->setType(MailSemantics::Related);

    connect(m_invoiceItem, &InvoiceListItem::guidChanged, this, &OpenInvoice::guidChanged);
    connect(m_invoiceItem, &InvoiceListItem::invoiceOfferStyleChanged, this, &OpenInvoice::invoiceOfferStyleChanged);
    // A changed item may carry a new discount, which does not touch the undiscounted total, so it
    // enters the chain at sumDiscountChanged. A changed undiscounted total runs through the whole
    // chain: excluding, discount, including.
    connect(m_invoiceItem, &InvoiceListItem::changed, this, &OpenInvoice::sumDiscountChanged);
    connect(this, &OpenInvoice::sumTotalExclChanged, this, &OpenInvoice::sumDiscountChanged);
    connect(this, &OpenInvoice::sumDiscountChanged, this, &OpenInvoice::sumTotalInclChanged);
    connect(this, &OpenInvoice::loaded, this, &OpenInvoice::sumTotalExclChanged);
    connect(this, &OpenInvoice::loaded, this, &OpenInvoice::sumTotalInclChanged);

    // The parts count into the editor's busy state, so work waiting for idle waits for them too.
    // The business and customer items are not in this list; copyBusinessDefaults() and
    // copyCustomerRate() hold the editor busy for those.
    busyObject()->connectBusyObjects(
        {m_invoiceItem->busyObject(), m_fileList->busyObject(), m_relatedMails->busyObject()});

    // Files staged in the files tab are unsaved changes of the document.
    m_dirtyObject->connectDirtyObject(m_fileList->dirtyObject());
    // These go through dirtyWhenIdle() and not straight to setToDirty(), because the same signals
    // can come when a load fills the items.
    connect(m_invoiceItem, &InvoiceListItem::changed, this, &OpenInvoice::dirtyWhenIdle);
    connect(m_businessItem, &BusinessListItem::changed, this, &OpenInvoice::dirtyWhenIdle);
    connect(m_customerItem, &CustomerListItem::changed, this, &OpenInvoice::dirtyWhenIdle);
    connect(this, &OpenInvoice::incognitoLineItemsChanged, this, &OpenInvoice::dirtyWhenIdle);

    connect(m_businessItem, &BusinessListItem::guidChanged, this, &OpenInvoice::copyBusinessDefaults);
    connect(m_customerItem, &CustomerListItem::guidChanged, this, &OpenInvoice::copyCustomerRate);
}

OpenInvoice::~OpenInvoice()
{
    releasePushClients();
}

QString OpenInvoice::guid() const
{
    return m_invoiceItem->guid();
}

GenericModelBase* OpenInvoice::lineItemModel() const
{
    return m_lineItemModel;
}

QSortFilterProxyModel* OpenInvoice::lineItemsWithDescriptionFilter() const
{
    return m_lineItemsWithDescriptionFilter;
}

bool OpenInvoice::invoiceOfferStyle() const
{
    return m_invoiceItem->invoiceOfferStyle();
}

void OpenInvoice::setInvoiceOfferStyle(bool offer)
{
    m_invoiceItem->setInvoiceOfferStyle(offer);
}

void OpenInvoice::setParentGuid(const QString& guid)
{
    if (guid == m_parentGuid)
        return;
    m_parentGuid = guid;
    Q_EMIT parentGuidChanged();
}

void OpenInvoice::setTempTaxes(const QJsonArray& taxes)
{
    if (taxes == m_tempTaxes)
        return;
    m_tempTaxes = taxes;
    Q_EMIT tempTaxesChanged();
}

void OpenInvoice::setTempRate(double rate)
{
    // The comparison is relative, so a change from or to 0 counts as a change however small the
    // other value, and 0 to 0 does not.
    if (qFuzzyCompare(rate, m_tempRate))
        return;
    m_tempRate = rate;
    Q_EMIT tempRateChanged();
}

void OpenInvoice::setTempInterval(double interval)
{
    if (qFuzzyCompare(interval, m_tempInterval))
        return;
    m_tempInterval = interval;
    Q_EMIT tempIntervalChanged();
}

void OpenInvoice::setLastHistoryEntriesByStatus(const QJsonObject& entries)
{
    if (entries == m_lastHistoryEntriesByStatus)
        return;
    m_lastHistoryEntriesByStatus = entries;
    Q_EMIT lastHistoryEntriesByStatusChanged();
}

void OpenInvoice::setIncognitoLineItems(const QJsonArray& items)
{
    if (items == m_incognitoLineItems)
        return;
    m_incognitoLineItems = items;
    Q_EMIT incognitoLineItemsChanged();
}

// Sums -------------------------------------------------------------------------------------------
// The server's order of operations, step by step, so the doubles agree bit for bit.

double OpenInvoice::sumTotalExcl() const
{
    // Rate times quantity, before discount and taxes: 80 at 2.5 plus 100 at 1 gives 300.
    double total = 0;
    for (const LineItem* line : m_lineItemModel->items())
        total = total + line->rate() * line->quantity();
    return total;
}

// The discount comes off each line before its taxes, and several taxes of a line each apply to the
// same discounted net. With 10 % discount, rate 100, quantity 2 and a 19 % tax: rq 200, net 180,
// taxes 34.2, total 214.2.
double OpenInvoice::sumTotalIncl() const
{
    const double f = m_invoiceItem->discount() / 100.0;
    double total = 0;
    for (const LineItem* line : m_lineItemModel->items()) {
        const double rq = line->rate() * line->quantity();
        // Regrouping this as rq * (1 - f) can round differently in the last bit and part from the
        // server's sum.
        const double net = rq - f * rq;
        double taxes = 0;
        for (const QJsonValue& tax : line->taxes())
            taxes = taxes + (percentOf(tax) / 100.0) * net;
        total = total + (net + taxes);
    }
    return total;
}

QMap<QString, double> OpenInvoice::taxSums() const
{
    const double f = m_invoiceItem->discount() / 100.0;
    QMap<QString, double> sums;
    for (const LineItem* line : m_lineItemModel->items()) {
        const double rq = line->rate() * line->quantity();
        const double net = rq - f * rq;
        for (const QJsonValue& tax : line->taxes()) {
            // A key met for the first time starts at 0. Two lines of net 180 and 100 with the same
            // 19 % tax add 34.2 and 19 to one entry of 53.2.
            double& sum = sums[Tax::keyFromJson(tax.toObject())];
            sum = sum + (percentOf(tax) / 100.0) * net;
        }
    }
    return sums;
}

QJsonArray OpenInvoice::partialTaxSums() const
{
    // The label of a key is that of its first tax.
    QHash<QString, QString> labels;
    for (const LineItem* line : m_lineItemModel->items()) {
        for (const QJsonValue& tax : line->taxes()) {
            const QJsonObject object = tax.toObject();
            const QString key = Tax::keyFromJson(object);
            // Both texts go into one arg() call, so that a tax name containing "%2" is not itself
            // filled in. The last percent sign has no digit after it and stays as a plain
            // character.
            if (!labels.contains(key))
                labels.insert(key, QStringLiteral("%1 (%2 %)")
                                       .arg(object.value(QStringLiteral("name")).toString(),
                                            InvoiceLocale::percent(percentOf(tax))));
        }
    }
    // QMap orders the keys by UTF-16 code units, as the server does.
    const QMap<QString, double> sums = taxSums();
    QJsonArray result;
    for (auto it = sums.cbegin(); it != sums.cend(); ++it)
        result.append(QJsonObject{{QStringLiteral("name"), labels.value(it.key())},
                                  {QStringLiteral("value"), LocaleSemantics::instance()->currencyString(it.value())}});
    return result;
}

QString OpenInvoice::sumTotalExclText() const
{
    return InvoiceLocale::amount(sumTotalExcl());
}

QString OpenInvoice::sumTotalInclText() const
{
    return InvoiceLocale::amount(sumTotalIncl());
}

QString OpenInvoice::sumDiscountLabel() const
{
    return InvoiceLocale::percent(m_invoiceItem->discount());
}

QString OpenInvoice::sumDiscountValue() const
{
    return InvoiceLocale::amount(m_invoiceItem->discount() / 100.0 * sumTotalExcl());
}

// Lines ------------------------------------------------------------------------------------------

LineItem* OpenInvoice::makeLineItem()
{
    // Defaults are set and the dirty state cleared before the connections, so that making a line
    // neither marks the document nor feeds back into the defaults for the next one.
    auto* line = new LineItem(this);
    line->setInvoiceOfferStyle(invoiceOfferStyle());
    line->setRate(m_tempRate);
    QJsonArray taxes;
    for (const QJsonValue& tax : qAsConst(m_tempTaxes)) {
        // m_tempTaxes also holds taxes switched off by followLineTaxes(); only the active ones go
        // onto a new line.
        if (tax.toObject().value(QStringLiteral("active")).toBool())
            taxes.append(tax);
    }
    line->setTaxes(taxes);
    line->dirtyObject()->clear();

    line->setSession(session());
    busyObject()->connectBusyObject(line->busyObject());
    m_dirtyObject->connectDirtyObject(line->dirtyObject());

    connect(line, &LineItem::sumCostChanged, this, &OpenInvoice::sumTotalExclChanged);
    connect(line, &LineItem::sumCostChanged, this, &OpenInvoice::sumTotalInclChanged);
    connect(line, &LineItem::taxesChanged, this, &OpenInvoice::sumTotalInclChanged);
    // The next new line starts with the rate and taxes last given to a line.
    connect(line, &LineItem::rateChanged, this, [this, line] { setTempRate(line->rate()); });
    connect(line, &LineItem::taxesChanged, this, [this, line] { followLineTaxes(line); });
    connect(line, &LineItem::descriptionChanged, m_lineItemsWithDescriptionFilter,
            &QSortFilterProxyModel::invalidate);
    return line;
}

// Merges the line's taxes into the defaults for new lines. Taxes missing from the line stay in the
// list but turn inactive, and the line's version replaces an entry of the same key. With A and B
// as defaults and a line holding B and C, A becomes inactive while B and C come from the line.
void OpenInvoice::followLineTaxes(const LineItem* line)
{
    QMap<QString, QJsonObject> all;
    for (const QJsonValue& tax : qAsConst(m_tempTaxes))
        all.insert(Tax::keyFromJson(tax.toObject()), tax.toObject());
    QMap<QString, QJsonObject> ofLine;
    for (const QJsonValue& tax : line->taxes())
        ofLine.insert(Tax::keyFromJson(tax.toObject()), tax.toObject());
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (!ofLine.contains(it.key()))
            it->insert(QStringLiteral("active"), false);
    }
    for (auto it = ofLine.cbegin(); it != ofLine.cend(); ++it)
        all.insert(it.key(), it.value());
    // Prepending reverses the key order of the map, so keys A, B, C end up as C, B, A.
    QJsonArray taxes;
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        taxes.prepend(it.value());
    setTempTaxes(taxes);
}

void OpenInvoice::replaceLineItems(const QVector<LineItem*>& lines)
{
    m_lineItemModel->clear();
    m_lineItemModel->append(lines);
    Q_EMIT sumTotalExclChanged();
    Q_EMIT sumTotalInclChanged();
}

void OpenInvoice::insertLine(LineItem* line, int row)
{
    // A row outside 0 to count means the end: with three lines, 3, -1 and 7 all append.
    const int count = m_lineItemModel->rowCount();
    m_lineItemModel->insert(row >= 0 && row <= count ? row : count, line);
    // The new line was cleared when it was made, so the insertion itself has to mark the document.
    m_dirtyObject->setToDirty();
}

void OpenInvoice::newLineItem()
{
    insertLine(makeLineItem(), -1);
}

void OpenInvoice::newLineItemFromTask(const QString& guid, int insertRow)
{
    LineItem* line = makeLineItem();
    // The cast cuts the interval to a whole number, 90.7 to 90. The line's busy state is already
    // tied to the editor's, so a line that is busy loading makes the editor busy as well.
    line->loadFromTask(guid, static_cast<qint64>(m_tempInterval));
    insertLine(line, insertRow);
}

void OpenInvoice::newLineItemFromProject(const QString& guid, int insertRow)
{
    LineItem* line = makeLineItem();
    line->loadFromProject(guid, static_cast<qint64>(m_tempInterval));
    insertLine(line, insertRow);
}

void OpenInvoice::removeLineItem(LineItem* line)
{
    const int row = m_lineItemModel->items().indexOf(line);
    if (row >= 0)
        m_lineItemModel->removeAt(row);
    // The line's own signals do not report its removal, so the dirty mark and the new sums are set
    // off here.
    m_dirtyObject->setToDirty();
    Q_EMIT sumTotalExclChanged();
    Q_EMIT sumTotalInclChanged();
}

void OpenInvoice::moveLineItem(int fromIndex, int toIndex)
{
    m_lineItemModel->move(fromIndex, toIndex);
    m_dirtyObject->setToDirty();
}

bool OpenInvoice::addIncognitoLineItem(const QString& guid, EntitySemantics::EntityType type)
{
    if (type != EntitySemantics::EntityTask && type != EntitySemantics::EntityProject)
        return false;
    // A guid is listed once, whatever its type; a repeat returns false and leaves the list alone.
    for (const QJsonValue& item : qAsConst(m_incognitoLineItems)) {
        if (item.toObject().value(QStringLiteral("guid")).toString() == guid)
            return false;
    }
    // Works on a copy, because setIncognitoLineItems() compares with the member: changed in place,
    // it would look the same and no signal would mark the document.
    QJsonArray items = m_incognitoLineItems;
    items.append(QJsonObject{{QStringLiteral("guid"), guid},
                             {QStringLiteral("entityType"), EntitySemantics::stringFromEntityType(type)}});
    setIncognitoLineItems(items);
    return true;
}

void OpenInvoice::removeIncognitoLineItems(const QJsonArray& guids)
{
    QSet<QString> removed;
    for (const QJsonValue& guid : guids)
        removed.insert(guid.toString());
    // When no guid matches, the kept list equals the old one and the setter does nothing, so the
    // document stays unmarked.
    QJsonArray kept;
    for (const QJsonValue& item : qAsConst(m_incognitoLineItems)) {
        if (!removed.contains(item.toObject().value(QStringLiteral("guid")).toString()))
            kept.append(item);
    }
    setIncognitoLineItems(kept);
}

QDateTime OpenInvoice::offsetDueDate(const QDateTime& issueDate) const
{
    const QDateTime issued = m_invoiceItem->issueDate();
    const QDateTime due = m_invoiceItem->dueDate();
    if (!issued.isValid() || !due.isValid())
        return issueDate;
    // Keeps the time between issue and due date: issued on 1 March and due on 15 March, a new
    // issue date of 10 March gives 24 March. If either date is missing, there is no interval to
    // keep and the given date comes back.
    return issueDate.addSecs(issued.secsTo(due));
}

// Requests ---------------------------------------------------------------------------------------

// A module on the main connection that keeps the editor busy until it is gone and records in
// outcome how its request ended; null without a connection.
InvoiceClient* OpenInvoice::requestClient(const std::shared_ptr<Outcome>& outcome)
{
    auto* client = session() ? session()->createClient<InvoiceClient>(OrvoSession::Main) : nullptr;
    if (!client)
        return nullptr;
    busyObject()->busyDuringObjectLifetime(client);
    connect(ModuleFailureRelay::attach(client), &ModuleFailureRelay::failed, this,
            [outcome](int code) { outcome->code = code; });
    return client;
}

void OpenInvoice::load(const QString& guid)
{
    // Waiting for idle keeps a load from starting in the middle of a running save or of another
    // load.
    busyObject()->runWhenIdle([this, guid] { startLoad(guid); });
}

void OpenInvoice::refresh()
{
    load(guid());
}

void OpenInvoice::startLoad(const QString& guid)
{
    if (!session())
        return;
    m_invoiceItem->setGuid(guid);
    m_fileList->load(guid);
    m_relatedMails->setSrcMailGuid(guid);
    m_relatedMails->loadMailList(true);

    auto outcome = std::make_shared<Outcome>();
    // The style selects both the document type and the names asked for, so it must be right before
    // the load starts.
    const bool offer = invoiceOfferStyle();
    if (InvoiceClient* client = requestClient(outcome)) {
        connect(client, &InvoiceClient::sigGetInvoiceProperties, this, [this, outcome](const QJsonArray& objects) {
            outcome->confirmed = true;
            onLoadAnswer(objects);
        });
        client->getInvoiceProperties(offer ? InvoiceClient::Offer : InvoiceClient::Invoice, {guid},
                                     offer ? offerProperties() : invoiceProperties());
        client->setDone();
    }
    // Runs when the files, the mails and the copied business and customer defaults are in as well,
    // so the clear() below also covers what they changed.
    busyObject()->runWhenIdle([this, outcome] {
        // A load that was refused, got no answer or could not be sent keeps what the editor
        // holds, its unsaved state included.
        if (!outcome->confirmed)
            return;
        m_dirtyObject->clear();
        Q_EMIT loaded();
    });
}

void OpenInvoice::onLoadAnswer(const QJsonArray& objects)
{
    if (objects.isEmpty())
        return;
    const QJsonObject o = objects.first().toObject();
    // The document's own values go in first: copyBusinessDefaults() fills only texts that are
    // still empty, and showStatusHistory() at the end reads the pay date from the item.
    m_invoiceItem->fromJson(o);
    m_customerItem->setGuid(o.value(QStringLiteral("customerGuid")).toString());
    m_businessItem->setGuid(o.value(QStringLiteral("businessGuid")).toString());

    QVector<LineItem*> lines;
    for (const QJsonValue& value : o.value(QStringLiteral("lineItems")).toArray()) {
        LineItem* line = makeLineItem();
        line->fromJson(value.toObject());
        lines.append(line);
    }
    replaceLineItems(lines);

    setIncognitoLineItems(o.value(QStringLiteral("incognitoLineItems")).toArray());
    showStatusHistory(o.value(QStringLiteral("statusHistory")).toArray());
}

// The user's own change made elsewhere, while the editor holds unsaved values: only what the
// server alone writes is taken.
void OpenInvoice::takeServerFields(const QJsonArray& objects)
{
    if (objects.isEmpty())
        return;
    const QJsonObject o = objects.first().toObject();
    m_invoiceItem->setNumber(o.value(QStringLiteral("invoiceNumber")).toString());
    m_invoiceItem->setStatus(
        InvoiceSemantics::instance()->statusFromValue(o.value(QStringLiteral("status")).toString()));
    // Has to precede showStatusHistory(), which takes the date shown for Paid from here.
    m_invoiceItem->setPayDate(utcDateTimeFromString(o.value(QStringLiteral("payDate")).toString()));
    m_invoiceItem->setLastModifiedTime(utcDateTimeFromString(o.value(QStringLiteral("lastModifiedTime")).toString()));
    showStatusHistory(o.value(QStringLiteral("statusHistory")).toArray());
}

void OpenInvoice::showStatusHistory(const QJsonArray& history)
{
    QString complication;
    const QJsonObject entries = condenseStatusHistory(history, m_invoiceItem->payDate(), &complication);
    m_lastComplicationStatus = complication;
    setLastHistoryEntriesByStatus(entries);
}

// Reduces the history to one local short date per status, keyed by status value. For Overdue on 20
// March, Paid on 2 April and Overdue on 5 April with a pay date of 30 March, the result holds
// Overdue with 5 April and Paid with 30 March, and the last complication is Overdue.
QJsonObject OpenInvoice::condenseStatusHistory(const QJsonArray& history, const QDateTime& payDate,
                                               QString* lastComplication)
{
    const QLocale locale;
    const int complications = InvoiceSemantics::InRevision | InvoiceSemantics::Deprecated
                              | InvoiceSemantics::Overdue | InvoiceSemantics::Uncollectable
                              | InvoiceSemantics::Rejected;
    QJsonObject result;
    QString candidate;
    QSet<QString> seen;
    // Latest first: only the last entry of a status counts.
    for (int i = history.size() - 1; i >= 0; --i) {
        const QJsonObject entry = history.at(i).toObject();
        const QString status = entry.value(QStringLiteral("status")).toString();
        if (seen.contains(status))
            continue;
        // Noted before the time is checked: a status whose latest entry has no valid time is left
        // out, and an older entry does not take its place.
        seen.insert(status);
        const QDateTime time = utcDateTimeFromString(entry.value(QStringLiteral("time")).toString());
        if (!time.isValid())
            continue;
        // Going backwards, the first hit is the newest complication; later hits leave it as it is.
        if (candidate.isEmpty() && (InvoiceSemantics::instance()->statusFromValue(status) & complications))
            candidate = status;
        // The day is that of the local zone: 23:30 UTC shows as the next day in UTC+1.
        result.insert(status, locale.toString(time.toLocalTime().date(), QLocale::ShortFormat));
    }
    // The pay date, when known, replaces the day on which the status was set to Paid.
    if (payDate.isValid())
        result.insert(InvoiceSemantics::valueFromStatus(InvoiceSemantics::Paid),
                      locale.toString(payDate.toLocalTime().date(), QLocale::ShortFormat));
    if (lastComplication)
        *lastComplication = candidate;
    return result;
}

void OpenInvoice::save()
{
    busyObject()->runWhenIdle([this] { startSave(); });
}

QList<QVariant> OpenInvoice::lineItemsAsVariants() const
{
    QList<QVariant> lines;
    for (const LineItem* line : m_lineItemModel->items())
        lines.append(line->toJson().toVariantMap());
    return lines;
}

void OpenInvoice::startSave()
{
    const QString g = guid();
    // Without a guid the document is new and gets created; with one it is updated.
    const bool creating = g.isEmpty();
    auto outcome = std::make_shared<Outcome>();
    InvoiceClient* client = requestClient(outcome);
    if (!client) {
        // Nothing left: the values stay for the next try.
        Q_EMIT saveFailed(ResponseText::forCode(ResponseText::Timeout));
        return;
    }
    const bool offer = invoiceOfferStyle();
    QList<EventData> values{
        EventData(QStringLiteral("name"), m_invoiceItem->name()),
        EventData(QStringLiteral("annotation"), m_invoiceItem->description()),
        EventData(QStringLiteral("invoiceReference"), m_invoiceItem->reference()),
        EventData(QStringLiteral("paymentTerms"), m_invoiceItem->paymentTerms()),
        EventData(QStringLiteral("invoiceNumberTemplate"), m_invoiceItem->numberTemplate()),
        EventData(QStringLiteral("discount"), m_invoiceItem->discount()),
        EventData(QStringLiteral("startDate"), m_invoiceItem->startDate()),
        EventData(QStringLiteral("finishDate"), m_invoiceItem->finishDate()),
        EventData(QStringLiteral("dueDate"), m_invoiceItem->dueDate()),
        EventData(QStringLiteral("issueDate"), m_invoiceItem->issueDate()),
        EventData(QStringLiteral("customerGuid"), m_customerItem->guid()),
        EventData(QStringLiteral("businessGuid"), m_businessItem->guid()),
        EventData(QStringLiteral("status"), InvoiceSemantics::valueFromStatus(m_invoiceItem->status())),
        EventData(QStringLiteral("lineItems"), lineItemsAsVariants())};
    if (offer) {
        values << EventData(QStringLiteral("offerValidity"), m_invoiceItem->offerValidity())
               << EventData(QStringLiteral("offerConfirmation"), m_invoiceItem->offerConfirmation());
    } else {
        values << EventData(QStringLiteral("incognitoLineItems"), m_incognitoLineItems.toVariantList());
    }
    const InvoiceClient::Type type = offer ? InvoiceClient::Offer : InvoiceClient::Invoice;
    if (!creating) {
        // While a save is running, onInvoiceModified() ignores notices of the user's own changes.
        // Otherwise the echo of this save would start a reload.
        m_saveState = Updating;
        connect(client, &InvoiceClient::sigInvoiceSetProperties, this, [outcome] { outcome->confirmed = true; });
        client->setInvoiceProperties(type, g, values);
    } else {
        m_saveState = Creating;
        if (!m_parentGuid.isEmpty())
            values << EventData(QStringLiteral("parent"), m_parentGuid);
        connect(client, &InvoiceClient::sigInvoiceCreated, this, [this, outcome](const QString& made) {
            // An empty guid means that nothing was created. A real one goes into the item at once,
            // so even if the files fail later, the next save updates this document and does not
            // create a second.
            outcome->confirmed = !made.isEmpty();
            if (outcome->confirmed)
                m_invoiceItem->setGuid(made);
        });
        client->createInvoice(type, values);
    }
    client->setDone();
    // Idle comes only after the client has gone, so the outcome is final here. Files follow the
    // document because they need its guid; on failure the dirty state stays for another try.
    busyObject()->runWhenIdle([this, outcome, creating] {
        if (!outcome->confirmed) {
            m_saveState = NotSaving;
            Q_EMIT saveFailed(ResponseText::forCode(outcome->code));
            return;
        }
        saveFiles(creating);
    });
}

void OpenInvoice::saveFiles(bool creating)
{
    if (!m_fileList->dirtyObject()->dirty()) {
        finishSave(creating);
        return;
    }
    // A new document's list was bound to no object: the created one is their parent.
    if (creating)
        m_fileList->setLoadedGuid(guid());
    AsyncResult* files = m_fileList->save();
    connect(files, &AsyncResult::finished, this, [this, files, creating] {
        if (files->isSuccess()) {
            finishSave(creating);
            return;
        }
        // The document is stored; the files that did not go stay staged for the next save.
        m_saveState = NotSaving;
        const QVariant code = files->error();
        Q_EMIT saveFailed(
            ResponseText::forCode(code.isValid() ? code.toInt() : int(AppServer::DispatchResult::ExecError)));
    });
}

void OpenInvoice::finishSave(bool creating)
{
    // The save state is held until the file list has settled too. It and the dirty state are reset
    // before the signal, so a receiver finds a clean editor and may start a new request.
    busyObject()->runWhenIdle([this, creating] {
        m_saveState = NotSaving;
        m_dirtyObject->clear();
        if (creating)
            Q_EMIT created();
        else
            Q_EMIT saved();
    });
}

void OpenInvoice::changeStatusImmediately(InvoiceSemantics::Status status, const QString& customIsoDateString)
{
    if (status == m_invoiceItem->status())
        return;
    // Sends the status, with the pay date where given, so unsaved values stay out of the request.
    // m_saveState is left untouched, so that the server's notice of this change is not taken for
    // the echo of a save.
    auto outcome = std::make_shared<Outcome>();
    InvoiceClient* client = requestClient(outcome);
    if (!client) {
        Q_EMIT saveFailed(ResponseText::forCode(ResponseText::Timeout));
        return;
    }
    QList<EventData> values{EventData(QStringLiteral("status"), InvoiceSemantics::valueFromStatus(status))};
    if (status == InvoiceSemantics::Paid && !customIsoDateString.isEmpty()) {
        // Midnight of the local day of payment.
        const QDate day = QDate::fromString(customIsoDateString, Qt::ISODate);
        // For 5 March in UTC+1 the value sent is 4 March, 23:00 UTC.
        const QDateTime midnight(day, QTime(0, 0), Qt::LocalTime);
        values << EventData(QStringLiteral("payDate"), utcDateTimeToString(midnight.toUTC()));
    }
    connect(client, &InvoiceClient::sigInvoiceSetProperties, this, [outcome] { outcome->confirmed = true; });
    client->setInvoiceProperties(invoiceOfferStyle() ? InvoiceClient::Offer : InvoiceClient::Invoice, guid(), values);
    client->setDone();
    // Nothing changes here: the server's change notice reloads the editor.
    busyObject()->runWhenIdle([this, outcome] {
        if (!outcome->confirmed)
            Q_EMIT saveFailed(ResponseText::forCode(outcome->code));
    });
}

void OpenInvoice::clear()
{
    // With the guid gone, the next save creates a new document.
    m_invoiceItem->setGuid(QString());
    m_businessItem->setGuid(QString());
    m_customerItem->setGuid(QString());
    m_lineItemModel->clear();
    m_fileList->clear();
    m_relatedMails->clear();
    Q_EMIT sumTotalExclChanged();
    Q_EMIT sumTotalInclChanged();
}

// Business and customer ---------------------------------------------------------------------------

void OpenInvoice::dirtyWhenIdle()
{
    // A change that arrives while something is running is put down to that request and not to the
    // user. This is why loads and copied defaults have to keep the editor busy until their values
    // are in.
    if (busyObject()->count() <= 0)
        m_dirtyObject->setToDirty();
}

// The editor stays busy until the business's record is in and its defaults are copied, so
// neither the record's arrival nor the copy counts as the user's change after a load.
void OpenInvoice::copyBusinessDefaults()
{
    // The outer wait lets a running load finish setting the document's own texts, so that the
    // checks for empty texts below see them.
    busyObject()->runBeforeIdle([this] {
        // Pairs with idle() at the end. It holds the editor while the business's record is still
        // on its way.
        busyObject()->busy();
        m_businessItem->busyObject()->runBeforeIdle([this] {
            setTempTaxes(m_businessItem->taxes());
            // A text of the document wins; the business's text only fills a gap. The taxes above
            // are replaced in any case, as they are defaults for new lines.
            if (m_invoiceItem->offerValidity().isEmpty())
                m_invoiceItem->setOfferValidity(m_businessItem->offerValidity());
            if (m_invoiceItem->offerConfirmation().isEmpty())
                m_invoiceItem->setOfferConfirmation(m_businessItem->offerConfirmation());
            if (m_invoiceItem->paymentTerms().isEmpty())
                m_invoiceItem->setPaymentTerms(m_businessItem->paymentTerms());
            busyObject()->idle();
        });
    });
}

// As for the business: the customer's record arriving is no change of the user's.
void OpenInvoice::copyCustomerRate()
{
    busyObject()->busy();
    m_customerItem->busyObject()->runWhenIdle([this] {
        // The rate serves as default for lines made from now on; existing lines keep theirs. The
        // idle() after it pairs with busy() above and must be reached, or waiting work would never
        // start.
        setTempRate(m_customerItem->rate());
        busyObject()->idle();
    });
}

// Session and pushes -----------------------------------------------------------------------------

void OpenInvoice::onSessionChanged()
{
    session()->busyObject()->connectBusyObject(busyObject());
    connect(session(), &OrvoSession::sigLoggedIn, this, &OpenInvoice::connectPushClients);
    // The subscriptions stay across a reconnect, but what was pushed meanwhile is lost.
    connect(session(), &OrvoSession::sigReconnected, this, &OpenInvoice::onReconnected);
    // An editor opened after login has missed sigLoggedIn, so it subscribes at once.
    if (session()->isLoggedIn())
        connectPushClients();
}

void OpenInvoice::connectPushClients()
{
    // A repeated login would otherwise leave the earlier clients subscribed and each notice
    // handled twice.
    releasePushClients();
    m_invoicePushClient = session()->createClient<InvoiceClient>(OrvoSession::Main);
    if (m_invoicePushClient) {
        m_invoicePushClient->listenToPushEvent(InvoiceClient::pushIds().at(InvoiceClient::InvoiceModifiedPush));
        connect(m_invoicePushClient.data(), &InvoiceClient::sigPushInvoiceModified, this,
                &OpenInvoice::onInvoiceModified);
    }
    m_mailPushClient = session()->createClient<AppServer::MailClient>(OrvoSession::Main);
    if (m_mailPushClient) {
        m_mailPushClient->listenToPushEvent(
            AppServer::MailClient::pushIds().at(AppServer::MailClient::MailCreatedPush));
        connect(m_mailPushClient.data(), &AppServer::MailClient::sigPushMailCreated, this,
                [this](const QString&, const QString&, const QString& relatedObjGuid) {
                    // A new document has an empty guid, which would match mails that belong to no
                    // object.
                    if (!guid().isEmpty() && relatedObjGuid == guid())
                        m_relatedMails->loadMailList(true);
                });
    }
}

void OpenInvoice::releasePushClients()
{
    if (m_invoicePushClient)
        m_invoicePushClient->setDone();
    if (m_mailPushClient)
        m_mailPushClient->setDone();
    m_invoicePushClient.clear();
    m_mailPushClient.clear();
}

void OpenInvoice::onReconnected()
{
    if (guid().isEmpty())
        return;
    m_relatedMails->loadMailList(true);
    // A load replaces the values, so a dirty or saving editor keeps what it has; the mails above
    // are not edited here and reload in any case.
    if (!m_dirtyObject->dirty() && m_saveState == NotSaving)
        load(guid());
}

void OpenInvoice::onInvoiceModified(QString guid, QString requestUserGuid)
{
    if (guid.isEmpty() || guid != this->guid() || !session())
        return;
    // Another user's change is left to the dirty object to deal with; nothing is reloaded here.
    if (requestUserGuid != session()->loggedInUserGuid()) {
        m_dirtyObject->processModifyByOtherUser(requestUserGuid);
        return;
    }
    if (m_saveState != NotSaving)
        return;
    if (!m_dirtyObject->dirty()) {
        load(guid);
        return;
    }
    // Unsaved values stay; the status, number and history the server wrote are taken.
    busyObject()->runWhenIdle([this, guid] {
        auto outcome = std::make_shared<Outcome>();
        InvoiceClient* client = requestClient(outcome);
        if (!client)
            return;
        // The outcome is required by requestClient() but not read: if this request fails, the
        // editor just keeps its fields.
        connect(client, &InvoiceClient::sigGetInvoiceProperties, this, &OpenInvoice::takeServerFields);
        const bool offer = invoiceOfferStyle();
        client->getInvoiceProperties(offer ? InvoiceClient::Offer : InvoiceClient::Invoice, {guid},
                                     serverWrittenProperties(offer));
        client->setDone();
    });
}

// Building from sources, spawning projects and the PDF files -------------------------------------

void OpenInvoice::buildFromSource(const QString& guid, const QString& replaceGuid)
{
    InvoiceSourceBuilder::build(this, guid, replaceGuid);
}

void OpenInvoice::spawnProject(const QJsonObject& properties)
{
    // The result comes later, as spawnedProject() or spawnFailed() from this editor.
    OfferProjectSpawner::spawn(this, properties);
}

void OpenInvoice::uploadPdf(const QByteArray& data)
{
    InvoicePdfFiles::upload(this, data);
}

void OpenInvoice::sendPdfByMail(OrvoFile* file)
{
    InvoicePdfFiles::sendByMail(this, file);
}

bool OpenInvoice::lastPdfIsOutOfDate()
{
    return InvoicePdfFiles::lastIsOutOfDate(this);
}

OrvoFile* OpenInvoice::mostRecentPdf()
{
    return InvoicePdfFiles::mostRecent(m_fileList->files());
}
