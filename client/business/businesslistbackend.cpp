/*
 * Keeps a list model of businesses in step with the server. A load waits until the backend is
 * idle, requests the list and syncs the rows to the returned guids. A login empties the model,
 * subscribes to creation pushes, which trigger further loads, and repeats the load if one was
 * requested before.
 */
#include "businesslistbackend.h"

#include "business/businessclient.h"

#include <QStringList>

using AppServer::BusinessClient;

BusinessListBackend::BusinessListBackend(QObject* parent)
    : SessionObject(parent)
    , m_model(new GenericModel<BusinessListItem>(this))
{
}

BusinessListBackend::~BusinessListBackend()
{
    releasePushClient();
}

void BusinessListBackend::load()
{
    // Recorded before the session is looked at, so a request that finds no session is made good by
    // onLoggedIn().
    m_wanted = true;
    // One list request at a time: a second one would race the first one's sync.
    busyObject()->runWhenIdle([this] { sendLoad(); });
}

void BusinessListBackend::sendLoad()
{
    auto* client = session() ? session()->createClient<BusinessClient>(OrvoSession::Main) : nullptr;
    if (!client)
        return;
    busyObject()->busyDuringObjectLifetime(client);
    connect(client, &BusinessClient::sigBusinessList, this, &BusinessListBackend::applyList);
    client->listBusinesses(QStringList());
    client->setDone();
    // After the answer and the loads of the new rows' records.
    busyObject()->runWhenIdle([this] { Q_EMIT loaded(); });
}

void BusinessListBackend::applyList(const QJsonArray& objects)
{
    QStringList guids;
    for (const QJsonValue& value : objects)
        guids.append(value.toObject().value(QStringLiteral("guid")).toString());
    // Rows that stay keep their record: the cache refreshes it on the server's changes.
    m_model->syncByKey(guids, {}, [](BusinessListItem*, const QJsonObject&) {},
                       [this](const QString& guid) { return makeBusinessListItem(guid); });
}

BusinessListItem* BusinessListBackend::makeBusinessListItem(const QString& guid)
{
    auto* item = new BusinessListItem(this, true);
    // Ties the row's busy state to the backend's, so that loaded() also waits for the records of
    // new rows.
    busyObject()->connectBusyObject(item->busyObject());
    item->setSession(session());
    item->setGuid(guid);
    return item;
}

int BusinessListBackend::businessIndex(const QString& guid) const
{
    // applyList() turns a missing guid into an empty text; an empty search must not find such a
    // row.
    if (guid.isEmpty())
        return -1;
    const QVector<BusinessListItem*>& items = m_model->items();
    for (int row = 0; row < items.size(); ++row) {
        if (items.at(row)->guid() == guid)
            return row;
    }
    return -1;
}

void BusinessListBackend::clear()
{
    m_model->clear();
}

void BusinessListBackend::onSessionChanged()
{
    connect(session(), &OrvoSession::sigLoggedIn, this, &BusinessListBackend::onLoggedIn);
    // A session that is already logged in has sent its signal before the connection existed, so
    // the handler is run directly.
    if (session()->isLoggedIn())
        onLoggedIn();
}

void BusinessListBackend::onLoggedIn()
{
    // Another user may not see the same businesses.
    clear();
    // Comes before m_pushClient is overwritten, since releasePushClient() can finish only the
    // client that the pointer still names.
    releasePushClient();
    m_pushClient = session()->createClient<BusinessClient>(OrvoSession::Main);
    if (!m_pushClient)
        return;
    m_pushClient->listenToPushEvent(BusinessClient::pushIds().at(BusinessClient::BusinessCreatedPush));
    connect(m_pushClient.data(), &BusinessClient::sigPushBusinessCreated, this, &BusinessListBackend::load);
    if (m_wanted)
        load();
}

void BusinessListBackend::releasePushClient()
{
    if (m_pushClient)
        m_pushClient->setDone();
    m_pushClient.clear();
}
