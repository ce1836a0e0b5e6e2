/*
 * Fills and pages a customer list from the server. A load waits until the backend is idle, sends
 * one request through a short-lived CustomerClient, and the answer then either syncs the whole
 * model or is appended to it. A second CustomerClient stays open to hear of created customers and
 * asks for a further page when one comes; it is not counted as busy work, so it holds up no load.
 * Each login empties rows and filter and replaces that listener.
 */
#include "customerlistbackend.h"

#include "business/customerclient.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVector>

using AppServer::CustomerClient;

CustomerListBackend::CustomerListBackend(QObject* parent)
    : SessionObject(parent)
    , m_model(new GenericModel<CustomerListItem>(this))
{
}

CustomerListBackend::~CustomerListBackend()
{
    releasePushClient();
}

void CustomerListBackend::setFilter(const QString& filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    Q_EMIT filterChanged();
}

void CustomerListBackend::load(bool clean)
{
    // One list request at a time: the next page's offset is the row count after the last one.
    busyObject()->runWhenIdle([this, clean] { sendLoad(clean); });
}

void CustomerListBackend::sendLoad(bool clean)
{
    auto* client = session() ? session()->createClient<CustomerClient>(OrvoSession::Main) : nullptr;
    if (!client)
        return;
    // The backend stays busy until this client is destroyed, so later loads queue behind the
    // request.
    busyObject()->busyDuringObjectLifetime(client);
    connect(client, &CustomerClient::sigCustomerList, this, [this, clean](const QJsonArray& objects) {
        if (clean)
            applyList(objects);
        else
            appendPage(objects);
    });
    // Filter and offset are read at sending time, not when load() was called. With 200 rows
    // listed, a clean load asks for 100 rows from offset 0, an appending one for 100 from offset
    // 200.
    CustomerClient::FilterOptions options;
    options.filterString = m_filter;
    options.offsetPosition = clean ? 0 : m_model->rowCount();
    options.offsetCount = PageSize;
    client->listCustomers(SharedCustomerData::properties(), options);
    client->setDone();
    // Waits for the client above to go, so loaded() does not depend on a list having arrived.
    // Without a client it is not emitted.
    busyObject()->runWhenIdle([this] { Q_EMIT loaded(); });
}

void CustomerListBackend::applyList(const QJsonArray& objects)
{
    QStringList guids;
    QHash<QString, QJsonObject> elements;
    for (const QJsonValue& value : objects) {
        const QJsonObject element = value.toObject();
        const QString guid = element.value(QStringLiteral("guid")).toString();
        if (guid.isEmpty())
            continue;
        guids.append(guid);
        elements.insert(guid, element);
    }
    // Rows that stay keep the values of the answer that made them.
    m_model->syncByKey(guids, {}, [](CustomerListItem*, const QJsonObject&) {},
                       [this, &elements](const QString& guid) {
                           CustomerListItem* item = makeCustomerListItem(guid);
                           // Needs the session that makeCustomerListItem() has set: an item
                           // without a record drops the values.
                           item->fromJson(elements.value(guid));
                           return item;
                       });
}

void CustomerListBackend::appendPage(const QJsonArray& objects)
{
    QSet<QString> listed;
    for (const CustomerListItem* item : m_model->items())
        listed.insert(item->guid());
    QVector<CustomerListItem*> rows;
    for (const QJsonValue& value : objects) {
        const QJsonObject element = value.toObject();
        const QString guid = element.value(QStringLiteral("guid")).toString();
        if (guid.isEmpty() || listed.contains(guid))
            continue;
        // Also catches a guid repeated within the page. If a new customer sorts before 100 listed
        // ones, offset 100 returns the last listed row again and 99 rows are added.
        listed.insert(guid);
        CustomerListItem* item = makeCustomerListItem(guid);
        item->fromJson(element);
        rows.append(item);
    }
    m_model->append(rows);
}

CustomerListItem* CustomerListBackend::makeCustomerListItem(const QString& guid)
{
    auto* item = new CustomerListItem(this, false);
    busyObject()->connectBusyObject(item->busyObject());
    item->setSession(session());
    item->setGuid(guid);
    return item;
}

int CustomerListBackend::customerIndex(const QString& guid) const
{
    if (guid.isEmpty())
        return -1;
    const QVector<CustomerListItem*>& items = m_model->items();
    for (int row = 0; row < items.size(); ++row) {
        if (items.at(row)->guid() == guid)
            return row;
    }
    return -1;
}

void CustomerListBackend::clear()
{
    m_model->clear();
    // Quietly: the search field keeps what it shows and must not start a search.
    m_filter.clear();
}

void CustomerListBackend::onSessionChanged()
{
    connect(session(), &OrvoSession::sigLoggedIn, this, &CustomerListBackend::onLoggedIn);
    // A login that happened before the connection above sends no signal here, so its work is done
    // directly.
    if (session()->isLoggedIn())
        onLoggedIn();
}

void CustomerListBackend::onLoggedIn()
{
    clear();
    // Must precede the assignment below, which would otherwise lose the old module while it is
    // still connected to load().
    releasePushClient();
    m_pushClient = session()->createClient<CustomerClient>(OrvoSession::Main);
    if (!m_pushClient)
        return;
    // No setDone() here: the module stays open for pushes until releasePushClient().
    m_pushClient->listenToPushEvent(CustomerClient::pushIds().at(CustomerClient::CustomerCreatedPush));
    connect(m_pushClient.data(), &CustomerClient::sigPushCustomerCreated, this, [this] { load(false); });
}

void CustomerListBackend::releasePushClient()
{
    if (m_pushClient)
        m_pushClient->setDone();
    m_pushClient.clear();
}
