#include "invoicelistbackend.h"

#include "foundation/datetimeutils.h"
#include "session/sharedinvoicedata.h"
#include "invoicing/invoicefinderconfig.h"
#include "framework/invoicesemantics.h"

#include <QDate>
#include <QJsonObject>
#include <QSet>

using AppServer::InvoiceClient;

namespace {

// The non-empty guids of a list answer, in answer order; the rows show the cached records, so
// the answer's other keys play no part.
QStringList guidsOf(const QJsonArray& objects)
{
    QStringList guids;
    for (const QJsonValue& value : objects) {
        const QString guid = value.toObject().value(QStringLiteral("guid")).toString();
        if (!guid.isEmpty())
            guids.append(guid);
    }
    return guids;
}

} // namespace

InvoiceListBackend::InvoiceListBackend(QObject* parent)
    : SessionObject(parent)
    , m_model(new GenericModel<InvoiceListItem>(this))
    , m_overdueModel(new GenericModel<InvoiceListItem>(this))
    , m_config(new InvoiceFinderConfig(this))
{
    // A load waits for the settings it sends.
    busyObject()->connectBusyObject(m_config->busyObject());
}

InvoiceListBackend::~InvoiceListBackend()
{
    releasePushClient();
}

void InvoiceListBackend::setFilter(const QString& filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    Q_EMIT filterChanged();
}

void InvoiceListBackend::setInvoiceOfferStyle(bool offer)
{
    if (offer == m_invoiceOfferStyle)
        return;
    m_invoiceOfferStyle = offer;
    Q_EMIT invoiceOfferStyleChanged();
}

void InvoiceListBackend::setFilterCustomerGuids(const QStringList& guids)
{
    if (guids == m_filterCustomerGuids)
        return;
    m_filterCustomerGuids = guids;
    Q_EMIT filterChanged();
}

int InvoiceListBackend::invoiceIndex(const QString& guid) const
{
    const QVector<InvoiceListItem*>& items = m_model->items();
    for (int row = 0; row < items.size(); ++row) {
        if (items.at(row)->guid() == guid)
            return row;
    }
    return -1;
}

InvoiceListItem* InvoiceListBackend::makeInvoiceListItem(const QString& guid)
{
    auto* item = new InvoiceListItem(this, true);
    busyObject()->connectBusyObject(item->busyObject());
    item->setInvoiceOfferStyle(m_invoiceOfferStyle);
    item->setSession(session());
    item->setGuid(guid);
    return item;
}

void InvoiceListBackend::clear()
{
    m_model->clear();
    m_overdueModel->clear();
    m_filter.clear();
}

void InvoiceListBackend::load(bool clean)
{
    // One list request at a time, and only with the settings loaded.
    busyObject()->runWhenIdle([this, clean] { sendLoad(clean); });
}

void InvoiceListBackend::sendLoad(bool clean)
{
    if (!session())
        return;
    if (auto* client = session()->createClient<InvoiceClient>(OrvoSession::Main)) {
        busyObject()->busyDuringObjectLifetime(client);
        connect(client, &InvoiceClient::sigInvoiceList, this, [this, clean](const QJsonArray& objects) {
            onInvoiceList(objects, clean ? -1 : m_model->rowCount());
        });
        client->listInvoices(SharedInvoiceData::properties(m_invoiceOfferStyle), listOptions(clean));
        client->setDone();
    }
    if (clean)
        loadOverdueInvoices();
    // After the answers and the loads of the new rows' records.
    busyObject()->runWhenIdle([this] { Q_EMIT loaded(); });
}

InvoiceClient::FilterOptions InvoiceListBackend::listOptions(bool clean) const
{
    InvoiceClient::FilterOptions options;
    options.filterString = m_filter;
    options.offsetPosition = clean ? 0 : m_model->rowCount();
    options.offsetCount = PageSize;
    options.sortRole = m_config->sortRole();
    options.sortAsc = m_config->sortAscending();
    // No business chosen restricts nothing. The entry is left out rather than sent empty: the
    // server reads a list of guids that name nothing as "related to nothing".
    if (!m_config->businessGuid().isEmpty())
        options.businessGuids = QStringList{m_config->businessGuid()};
    options.customerGuids = m_filterCustomerGuids;
    options.statusFilter = m_config->statusFilter();
    options.type = m_invoiceOfferStyle ? InvoiceClient::Offer : InvoiceClient::Invoice;
    return options;
}

void InvoiceListBackend::loadOverdueInvoices()
{
    if (m_invoiceOfferStyle || !session())
        return;
    auto* client = session()->createClient<InvoiceClient>(OrvoSession::Main);
    if (!client)
        return;
    busyObject()->busyDuringObjectLifetime(client);
    connect(client, &InvoiceClient::sigInvoiceList, this, &InvoiceListBackend::applyOverdueList);
    InvoiceClient::FilterOptions options;
    options.offsetCount = PageSize;
    options.sortRole = QStringLiteral("dueDate");
    options.sortAsc = true;
    options.statusFilter = QJsonArray{InvoiceSemantics::valueFromStatus(InvoiceSemantics::Sent)};
    options.type = InvoiceClient::Invoice;
    client->listInvoices({QStringLiteral("dueDate")}, options);
    client->setDone();
}

void InvoiceListBackend::applyOverdueList(const QJsonArray& objects)
{
    // Overdue from the day after the due date: its UTC date before today's local date.
    const QDate today = QDate::currentDate();
    QStringList overdue;
    for (const QJsonValue& value : objects) {
        const QJsonObject object = value.toObject();
        const QString guid = object.value(QStringLiteral("guid")).toString();
        const QDateTime due = utcDateTimeFromString(object.value(QStringLiteral("dueDate")).toString());
        if (!guid.isEmpty() && due.isValid() && due.date() < today)
            overdue.append(guid);
    }
    replaceRows(m_overdueModel, overdue);
}

void InvoiceListBackend::onInvoiceList(const QJsonArray& objects, int position)
{
    if (position < 0)
        replaceRows(m_model, guidsOf(objects));
    else
        appendRows(guidsOf(objects), position);
}

void InvoiceListBackend::replaceRows(GenericModel<InvoiceListItem>* model, const QStringList& guids)
{
    // Rows that stay keep their item and record; the cache refreshes the record on changes.
    model->syncByKey(guids, {}, [](InvoiceListItem*, const QJsonObject&) {},
                     [this](const QString& guid) { return makeInvoiceListItem(guid); });
}

void InvoiceListBackend::appendRows(const QStringList& guids, int position)
{
    QSet<QString> listed;
    for (const InvoiceListItem* item : m_model->items())
        listed.insert(item->guid());
    QVector<InvoiceListItem*> made;
    for (const QString& guid : guids) {
        // The server's order may have moved since the page before: a row shows once.
        if (listed.contains(guid))
            continue;
        listed.insert(guid);
        made.append(makeInvoiceListItem(guid));
    }
    if (made.size() == 1)
        m_model->insert(qBound(0, position, m_model->rowCount()), made.constFirst());
    else
        m_model->append(made);
}

void InvoiceListBackend::onSessionChanged()
{
    connect(session(), &OrvoSession::sigLoggedIn, this, &InvoiceListBackend::onLoggedIn);
    connect(session(), &OrvoSession::sigReconnected, this, &InvoiceListBackend::onReconnected);
    if (session()->isLoggedIn())
        onLoggedIn();
}

void InvoiceListBackend::onLoggedIn()
{
    // Another user may not see the same documents.
    clear();
    // A second login must not leave the first module subscribed: each push would load twice.
    releasePushClient();
    m_pushClient = session()->createClient<InvoiceClient>(OrvoSession::Main);
    if (!m_pushClient)
        return;
    const QStringList pushIds = InvoiceClient::pushIds();
    m_pushClient->listenToPushEvent(pushIds.at(InvoiceClient::InvoiceCreatedPush));
    m_pushClient->listenToPushEvent(pushIds.at(InvoiceClient::InvoiceModifiedPush));
    connect(m_pushClient.data(), &InvoiceClient::sigPushInvoiceCreated, this, [this] { load(false); });
    connect(m_pushClient.data(), &InvoiceClient::sigPushInvoiceModified, this,
            &InvoiceListBackend::loadOverdueInvoices);
}

void InvoiceListBackend::onReconnected()
{
    // The session renews the module's subscriptions, but the pushes sent while the connection
    // was down are lost: a list that shows rows reloads once.
    if (m_model->rowCount() > 0 || m_overdueModel->rowCount() > 0)
        load();
}

void InvoiceListBackend::releasePushClient()
{
    if (m_pushClient)
        m_pushClient->setDone();
    m_pushClient.clear();
}
