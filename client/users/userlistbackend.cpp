/*
 * Requests the user list and merges each answer into the existing rows. Loads are queued on the
 * busy object, which also covers the stored sort options and the records of the rows, so loaded()
 * comes when all of these are idle. A second, long-lived client listens for user changes and
 * starts the same load again. The session's login and logout set up that listener and empty the
 * list.
 */
#include "userlistbackend.h"

#include "users/userclient.h"
#include "users/userpushids.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QStringList>

#include <algorithm>

UserListBackend::UserListBackend(QObject* parent)
    : SessionObject(parent)
    , m_model(new GenericModel<UserListDataItem>(this))
    , m_config(new UserFinderConfig(this))
{
    connect(m_config, &UserFinderConfig::loaded, this, &UserListBackend::reloadOnNewConfig);
    // A load waits for the stored sorting.
    busyObject()->connectBusyObject(m_config->busyObject());
}

UserListBackend::~UserListBackend()
{
    releasePushClient();
}

void UserListBackend::setFilter(const QString& filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    Q_EMIT filterChanged();
}

void UserListBackend::setArchived(bool archived)
{
    if (archived == m_archived)
        return;
    m_archived = archived;
    Q_EMIT archivedChanged();
}

int UserListBackend::userIndex(const QString& guid) const
{
    const QVector<UserListDataItem*>& items = m_model->items();
    for (int row = 0; row < items.size(); ++row) {
        if (items.at(row)->userGuid() == guid)
            return row;
    }
    return -1;
}

UserListDataItem* UserListBackend::findByEmail(const QString& email) const
{
    for (UserListDataItem* item : m_model->items()) {
        if (item->email() == email)
            return item;
    }
    return nullptr;
}

void UserListBackend::loadUserList()
{
    if (!session())
        return;
    // One request at a time: a push during a load asks again once the first answer is shown,
    // so the later answer wins.
    const QPointer<UserListBackend> self(this);
    busyObject()->runWhenIdle([self] {
        if (self)
            self->sendListRequest();
    });
}

void UserListBackend::sendListRequest()
{
    // Tested again because the session may have gone while the load was waiting.
    if (!session())
        return;
    auto* client = session()->createClient<AppServer::UserClient>(OrvoSession::Main);
    if (!client)
        return;
    // Busy until the client is destroyed. This has to precede the runWhenIdle() below, which would
    // otherwise find nothing to wait for.
    busyObject()->busyDuringObjectLifetime(client);
    const QPointer<UserListBackend> self(this);
    busyObject()->runWhenIdle([self] {
        if (!self)
            return;
        self->m_listLoaded = true;
        Q_EMIT self->loaded();
    });
    connect(client, &AppServer::UserClient::sigUserList, this, &UserListBackend::onUserList);
    AppServer::UserClient::UserListFilterParamaters filter;
    filter.filterString = m_filter;
    filter.offsetPosition = 0;
    filter.offsetCount = MaxUsers;
    filter.sortRole = m_config->sortRole();
    filter.sortAscending = m_config->sortAscending();
    filter.findArchived = m_archived;
    filter.properties = QStringList{"username", "firstname", "lastname", "userAvatarGuid", "archived", "isAdmin", "email"};
    client->listUsers(&filter);
    client->setDone();
}

UserListDataItem* UserListBackend::makeItem(const QString& guid)
{
    auto* item = new UserListDataItem(this);
    // Chained before session and guid are set, so that loading started by either already delays
    // loaded().
    busyObject()->connectBusyObject(item->busyObject());
    item->setSession(session());
    item->setUserGuid(guid);
    return item;
}

void UserListBackend::onUserList(const QJsonArray& objects)
{
    if (objects.isEmpty()) {
        // Only the rows go; m_listLoaded is left alone, so new finder options still reload a list
        // that came back empty.
        m_model->clear();
        return;
    }
    QStringList guids;
    guids.reserve(objects.size());
    for (const QJsonValue& value : objects)
        guids.append(value.toObject().value(QStringLiteral("guid")).toString());

    Q_EMIT m_model->beforeSync();
    // Rank of each guid in the answer. Repeated guids keep their first rank and leave no gap: A,
    // B, A, C gives A 0, B 1, C 2.
    QHash<QString, int> position;
    for (const QString& guid : qAsConst(guids)) {
        if (!position.contains(guid))
            position.insert(guid, position.size());
    }
    // Guids that still need a row. Each is removed when a row is found or made for it, so a
    // repeated guid gets one row.
    QSet<QString> pending(position.keyBegin(), position.keyEnd());

    int row = 0;
    // The loop walks a copy because removeAt() changes the model's own list. row counts the rows
    // kept so far, which is the model index of the item being looked at.
    const QVector<UserListDataItem*> snapshot = m_model->items();
    for (UserListDataItem* item : snapshot) {
        if (pending.remove(item->userGuid()))
            ++row;
        else
            m_model->removeAt(row);
    }
    // In answer order, so new rows are made in a predictable order.
    for (const QString& guid : qAsConst(guids)) {
        if (pending.remove(guid))
            m_model->append(makeItem(guid));
    }

    // Into the answer's order; a reload mostly keeps it, so moves are rare. One dataChanged per
    // row then refreshes every delegate.
    QVector<UserListDataItem*> ordered = m_model->items();
    // By now every row's guid has a rank: rows missing from the answer were removed and new ones
    // come from it.
    std::stable_sort(ordered.begin(), ordered.end(), [&position](UserListDataItem* l, UserListDataItem* r) {
        return position.value(l->userGuid()) < position.value(r->userGuid());
    });
    for (int i = 0; i < ordered.size(); ++i) {
        // Rows before i are already in place, so the wanted item is found at i or later. With rows
        // A, B, C and the answer C, A, D, B is removed and D appended; then C moves from 1 to 0,
        // giving C, A, D.
        if (m_model->item(i) != ordered.at(i))
            m_model->moveRow(m_model->items().indexOf(ordered.at(i)), i);
    }
    for (int i = 0; i < ordered.size(); ++i)
        Q_EMIT m_model->dataChanged(m_model->index(i), m_model->index(i), {});
    Q_EMIT m_model->afterSync();
}

void UserListBackend::clear()
{
    m_model->clear();
    m_listLoaded = false;
}

void UserListBackend::reloadOnNewConfig()
{
    // Before the first load the options are only being read; QML asks for the list itself.
    if (m_listLoaded && session())
        loadUserList();
}

void UserListBackend::onSessionChanged()
{
    connect(session(), &OrvoSession::sigLoggedIn, this, &UserListBackend::subscribePushEvents);
    connect(session(), &OrvoSession::sigLoggedOut, this, &UserListBackend::clear);
    // For a session already logged in, the login signal may be past, so the subscription is made
    // directly.
    if (session()->isLoggedIn())
        subscribePushEvents();
}

void UserListBackend::subscribePushEvents()
{
    // Each login subscribes anew; without releasing the former client, one push could start two
    // loads.
    releasePushClient();
    m_pushClient = session()->createClient<AppServer::UserClient>(OrvoSession::Main);
    if (!m_pushClient)
        return;
    m_pushClient->listenToPushEvent(UserPushIds::userCreated());
    m_pushClient->listenToPushEvent(UserPushIds::userModified());
    connect(m_pushClient.data(), &AppServer::UserClient::sigPushUserCreated, this, &UserListBackend::loadUserList);
    connect(m_pushClient.data(), &AppServer::UserClient::sigPushUserModified, this, &UserListBackend::loadUserList);
}

void UserListBackend::releasePushClient()
{
    if (m_pushClient)
        m_pushClient->setDone();
    // Cleared at once, so that a second release does nothing.
    m_pushClient = nullptr;
}
