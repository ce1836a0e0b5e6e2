/*
 * Turns the invoice and offer lists of one business into the figures of keyData and statistics. A
 * load sends its requests through requestList() and returns an AsyncResult that later carries the
 * raw lists; a commit waits for that result, computes the figures and stores them, and only this
 * step changes what is shown. refresh() joins the two steps for both figures and runs when the
 * business changes, after a login and on a push event. Each request creates a client module of its
 * own, while m_pushClient is there just to listen.
 */
#include "businessstatsbackend.h"

#include "business/businesslistitem.h"
#include "business/invoiceclient.h"
#include "foundation/asyncresult.h"
#include "foundation/datetimeutils.h"
#include "framework/invoicesemantics.h"
#include "protocol/dispatchresult.h"

#include <QDebug>
#include <QMap>
#include <QMultiHash>

#include <memory>

using AppServer::InvoiceClient;

namespace {

// Both names serve as properties asked of the server and as keys read from its answer. SumExcl is
// the net sum, SumIncl the gross one.
const QString SumExcl = QStringLiteral("invoiceSumTotalExcl");
const QString SumIncl = QStringLiteral("invoiceSumTotalIncl");

QJsonArray statusValues(std::initializer_list<InvoiceSemantics::Status> statuses)
{
    QJsonArray values;
    for (InvoiceSemantics::Status status : statuses)
        values.append(InvoiceSemantics::valueFromStatus(status));
    return values;
}

// {"gross", "net"} of the documents whose status is one of statuses.
QJsonObject sums(const QJsonArray& documents, std::initializer_list<InvoiceSemantics::Status> statuses)
{
    const QJsonArray values = statusValues(statuses);
    double gross = 0;
    double net = 0;
    for (const QJsonValue& value : documents) {
        const QJsonObject document = value.toObject();
        // With {Sent, InRevision}, a sent document of 119 gross and 100 net, one in revision of
        // 238 and 200 and an unsent one of 50 and 42 give gross 357 and net 300.
        if (!values.contains(document.value(QStringLiteral("status"))))
            continue;
        gross += document.value(SumIncl).toDouble();
        net += document.value(SumExcl).toDouble();
    }
    return {{QStringLiteral("gross"), gross}, {QStringLiteral("net"), net}};
}

} // namespace

BusinessStatsBackend::BusinessStatsBackend(QObject* parent)
    : SessionObject(parent)
    , m_business(new BusinessListItem(this, true))
{
    connect(m_business, &BusinessListItem::guidChanged, this, [this] {
        // A guid set before there is a session needs no load yet: installPushClient() refreshes
        // for it after the login.
        if (session())
            refresh();
    });
}

BusinessStatsBackend::~BusinessStatsBackend()
{
    releasePushClient();
}

AsyncResult* BusinessStatsBackend::newResult()
{
    auto* result = new AsyncResult(this);
    busyObject()->busyDuringObjectLifetime(result);
    return result;
}

AsyncResult* BusinessStatsBackend::finishFailed(AsyncResult* result, LoadError error)
{
    result->setError(int(error));
    result->setFinished();
    return result;
}

// The session must be there, which the callers check. False means that no module could be made;
// done is then never run, so the caller has to finish its result itself.
bool BusinessStatsBackend::requestList(const QStringList& properties, const QJsonArray& statuses, int type,
                                       const ListAnswer& done, const QString& rangeProperty,
                                       const QJsonObject& filter)
{
    auto* client = session()->createClient<InvoiceClient>(OrvoSession::Main);
    if (!client)
        return false;
    // Exactly one of the three ends the request: the list, a refusal or the time-out.
    auto pending = std::make_shared<bool>(true);
    // Each connection below stores its own copy of finish, so the flag is shared through a
    // pointer. It is cleared before done runs: when the list has arrived and the module is
    // destroyed afterwards, the second call finds false and returns.
    auto finish = [pending, done](bool answered, const QJsonArray& objects) {
        if (!std::exchange(*pending, false))
            return;
        done(answered, objects);
    };
    connect(client, &InvoiceClient::sigInvoiceList, this, [finish](const QJsonArray& objects) { finish(true, objects); });
    connect(client, &InvoiceClient::sigError, this, [finish] { finish(false, {}); });
    connect(client, &InvoiceClient::sigTimeout, this, [finish] { finish(false, {}); });
    // A lost connection ends the module without either.
    connect(client, &QObject::destroyed, this, [finish] { finish(false, {}); });

    InvoiceClient::FilterOptions options;
    options.businessGuids = QStringList{m_business->guid()};
    options.statusFilter = statuses;
    // type travels as an int because the header only forward-declares InvoiceClient and so cannot
    // name its Type.
    options.type = InvoiceClient::Type(type);
    if (!rangeProperty.isEmpty()) {
        options.sortRole = QStringLiteral("status");
        options.sortAsc = true;
        options.rangeProperty = rangeProperty;
        makeDateTimeRangeFromFilter(filter, options.rangeBegin, options.rangeEnd);
    }
    client->listInvoices(properties, options);
    client->setDone();
    return true;
}

// The lists are read one after the other, invoices first, and the result succeeds only when both
// have come. A failure of either finishes it without lists, so half-filled figures are not
// committed.
AsyncResult* BusinessStatsBackend::loadKeyData()
{
    AsyncResult* result = newResult();
    if (!session())
        return finishFailed(result, NoSession);
    if (m_business->guid().isEmpty())
        return finishFailed(result, NoBusiness);

    const QStringList properties{SumExcl, SumIncl, QStringLiteral("status")};
    using S = InvoiceSemantics;
    // The result may be deleted while a request is under way; the guard then turns null and the
    // answer is dropped.
    const QPointer<AsyncResult> guarded(result);
    // Makes the answer handler for the offers, with the invoices of the first answer bound into it
    // until the result can carry both.
    const auto offersAnswered = [guarded](const QJsonArray& invoices) {
        return [guarded, invoices](bool answered, const QJsonArray& offers) {
            if (!guarded)
                return;
            if (answered) {
                guarded->setJsonResult(QJsonObject{{QStringLiteral("invoices"), invoices},
                                                   {QStringLiteral("offers"), offers}});
                // Success and lists are set before setFinished(), because the commit handlers run
                // on finished() and read both then.
                guarded->setSuccess();
            }
            guarded->setFinished();
        };
    };
    const bool sent = requestList(
        properties, statusValues({S::Unsent, S::Sent, S::InRevision, S::Overdue}), InvoiceClient::Invoice,
        [this, guarded, properties, offersAnswered](bool answered, const QJsonArray& invoices) {
            if (!guarded)
                return;
            if (!answered) {
                guarded->setFinished();
                return;
            }
            // The session may have gone while the invoices were awaited, and requestList() uses it
            // unchecked.
            if (!session() || !requestList(properties, statusValues({S::Unsent, S::Sent, S::InRevision}),
                                           InvoiceClient::Offer, offersAnswered(invoices))) {
                guarded->setError(int(NoConnection));
                guarded->setFinished();
            }
        });
    if (!sent)
        return finishFailed(result, NoConnection);
    return result;
}

AsyncResult* BusinessStatsBackend::loadStatistics(const QJsonObject& filter)
{
    // Kept before the checks, so that a period chosen without a session or a business is still the
    // one that refresh() loads later.
    m_lastFilter = filter;
    AsyncResult* result = newResult();
    if (!session())
        return finishFailed(result, NoSession);
    if (m_business->guid().isEmpty())
        return finishFailed(result, NoBusiness);

    static const QHash<QString, QString> rangeByMode{{QStringLiteral("finished"), QStringLiteral("finishDate")},
                                                     {QStringLiteral("paid"), QStringLiteral("payDate")},
                                                     {QStringLiteral("issued"), QStringLiteral("issueDate")}};
    // The mode decides which date the period applies to: "paid" gives payDate, for example. A
    // missing or unknown mode gives an empty string, and the result finishes without success, as
    // on a refresh() before a period was chosen.
    const QString rangeProperty = rangeByMode.value(filter.value(QStringLiteral("statMode")).toString());
    if (rangeProperty.isEmpty()) {
        result->setFinished();
        return result;
    }
    using S = InvoiceSemantics;
    const QPointer<AsyncResult> guarded(result);
    const bool sent = requestList(
        {SumExcl, SumIncl, QStringLiteral("discount"), QStringLiteral("taxSummary")},
        statusValues({S::Sent, S::InRevision, S::Overdue, S::Uncollectable, S::Paid}), InvoiceClient::Invoice,
        [guarded](bool answered, const QJsonArray& invoices) {
            if (!guarded)
                return;
            if (answered) {
                guarded->setJsonResult(invoices);
                guarded->setSuccess();
            }
            guarded->setFinished();
        },
        rangeProperty, filter);
    if (!sent)
        return finishFailed(result, NoConnection);
    return result;
}

void BusinessStatsBackend::commitAsyncKeyData(AsyncResult* result)
{
    if (!result)
        return;
    connect(result, &AsyncResult::finished, this, [this, result] {
        if (!result->isSuccess()) {
            qDebug() << "FAIL commitAsyncKeyData" << result->error();
            return;
        }
        setKeyData(keyDataFrom(result->jsonResult().toObject()));
    });
}

void BusinessStatsBackend::commitAsyncStatistics(AsyncResult* result)
{
    if (!result)
        return;
    connect(result, &AsyncResult::finished, this, [this, result] {
        if (result->isSuccess())
            setStatistics(statisticsFrom(result->jsonResult().toArray()));
    });
}

// A missing list reads as an empty array and gives sums of 0. Sent and InRevision share one
// figure, billed for invoices and pending for offers.
QJsonObject BusinessStatsBackend::keyDataFrom(const QJsonObject& lists)
{
    using S = InvoiceSemantics;
    const QJsonArray invoices = lists.value(QStringLiteral("invoices")).toArray();
    const QJsonArray offers = lists.value(QStringLiteral("offers")).toArray();
    return {{QStringLiteral("invoices"),
             QJsonObject{{QStringLiteral("draft"), sums(invoices, {S::Unsent})},
                         {QStringLiteral("overdue"), sums(invoices, {S::Overdue})},
                         {QStringLiteral("billed"), sums(invoices, {S::Sent, S::InRevision})}}},
            {QStringLiteral("offers"),
             QJsonObject{{QStringLiteral("draft"), sums(offers, {S::Unsent})},
                         {QStringLiteral("pending"), sums(offers, {S::Sent, S::InRevision})}}}};
}

QJsonObject BusinessStatsBackend::statisticsFrom(const QJsonArray& invoices)
{
    double sumExcl = 0;
    double sumIncl = 0;
    double sumDiscount = 0;
    QJsonArray guids;
    // Ordered by name, code unit by code unit.
    QMap<QString, double> taxes;
    for (const QJsonValue& value : invoices) {
        const QJsonObject invoice = value.toObject();
        guids.append(invoice.value(QStringLiteral("guid")));
        // Used for the discount too: a net sum of 200 with a discount of 10 adds 20 to
        // sumDiscount.
        const double excl = invoice.value(SumExcl).toDouble();
        sumExcl += excl;
        sumIncl += invoice.value(SumIncl).toDouble();
        // "discount" is a percentage of the net sum.
        sumDiscount += invoice.value(QStringLiteral("discount")).toDouble() / 100 * excl;
        // Taxes of one name are added up over the invoices: 19 and 38 under the same name become
        // one entry of 57, as a new name starts at 0.
        for (const QJsonValue& entry : invoice.value(QStringLiteral("taxSummary")).toArray()) {
            const QJsonObject tax = entry.toObject();
            taxes[tax.value(QStringLiteral("name")).toString()] += tax.value(QStringLiteral("value")).toDouble();
        }
    }
    QJsonArray taxList;
    for (auto it = taxes.constBegin(); it != taxes.constEnd(); ++it)
        taxList.append(QJsonObject{{QStringLiteral("name"), it.key()}, {QStringLiteral("value"), it.value()}});
    return {{QStringLiteral("sumExcl"), sumExcl},
            {QStringLiteral("sumIncl"), sumIncl},
            {QStringLiteral("sumDiscount"), sumDiscount},
            {QStringLiteral("invoiceGuids"), guids},
            {QStringLiteral("taxes"), taxList}};
}

void BusinessStatsBackend::setKeyData(const QJsonObject& keyData)
{
    // A push event may leave the figures as they were; without this test the page's bindings would
    // update all the same.
    if (keyData == m_keyData)
        return;
    m_keyData = keyData;
    Q_EMIT keyDataChanged();
}

void BusinessStatsBackend::setStatistics(const QJsonObject& statistics)
{
    if (statistics == m_statistics)
        return;
    m_statistics = statistics;
    Q_EMIT statisticsChanged();
}

void BusinessStatsBackend::refresh()
{
    commitAsyncKeyData(loadKeyData());
    commitAsyncStatistics(loadStatistics(m_lastFilter));
}

void BusinessStatsBackend::onSessionChanged()
{
    connect(session(), &OrvoSession::sigLoggedIn, this, &BusinessStatsBackend::installPushClient);
    // The session may have logged in before this backend got it; sigLoggedIn would then come only
    // at the next login.
    if (session()->isLoggedIn())
        installPushClient();
}

void BusinessStatsBackend::installPushClient()
{
    releasePushClient();
    m_pushClient = session()->createClient<InvoiceClient>(OrvoSession::Main);
    if (m_pushClient) {
        for (const QString& id : InvoiceClient::pushIds())
            m_pushClient->listenToPushEvent(id);
        connect(m_pushClient.data(), &InvoiceClient::sigPushInvoiceCreated, this, &BusinessStatsBackend::refresh);
        connect(m_pushClient.data(), &InvoiceClient::sigPushInvoiceModified, this, &BusinessStatsBackend::refresh);
    }
    if (!m_business->guid().isEmpty())
        refresh();
}

void BusinessStatsBackend::releasePushClient()
{
    // The pointer is null when the module has already been destroyed, and clearing it makes a
    // second call do nothing.
    if (m_pushClient)
        m_pushClient->setDone();
    m_pushClient.clear();
}
