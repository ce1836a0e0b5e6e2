/*
 * Holds settings records in a hash keyed by document name, so that callers asking for one name
 * share one object. aquire() fills the table, a push signal sends the matching record back to
 * load(), and login and logout thin it out or empty it. The table is touched under the mutex; the
 * push client is not.
 */
#include "settingscache.h"

#include "settings/settingsclient.h"

#include <QMetaObject>
#include <QMutexLocker>

SettingsCache::SettingsCache(QObject* parent)
    : SessionObject(parent)
{
}

SettingsCache::~SettingsCache()
{
    if (m_client)
        m_client->setDone();
}

QSharedPointer<SharedSettingsData> SettingsCache::aquire(const QString& name)
{
    QMutexLocker locker(&m_mutex);
    if (name.isEmpty()) {
        auto record = QSharedPointer<SharedSettingsData>::create();
        record->setSession(session());
        return record;
    }
    if (const auto found = m_records.constFind(name); found != m_records.constEnd())
        return found.value();
    auto record = QSharedPointer<SharedSettingsData>::create();
    record->setSession(session());
    record->load(name);
    busyObject()->connectBusyObject(record->busyObject());
    m_records.insert(name, record);
    return record;
}

void SettingsCache::onSettingsModified(QString key)
{
    QMutexLocker locker(&m_mutex);
    // An announcement for a name nobody holds is dropped, not loaded. The load starts with the
    // lock held; the mutex is recursive, so a call back into aquire() on the same thread does not
    // block.
    if (const auto found = m_records.constFind(key); found != m_records.constEnd())
        found.value()->load(key);
}

void SettingsCache::clear()
{
    QMutexLocker locker(&m_mutex);
    m_records.clear();
}

void SettingsCache::onSessionChanged()
{
    OrvoSession* current = session();
    connect(current, &OrvoSession::sigLoggedIn, this, &SettingsCache::onLoggedIn);
    connect(current, &OrvoSession::sigLoggedOut, this, &SettingsCache::clear);
    // A session that is already logged in may have sent its signal before the connections above,
    // so the handler is called directly.
    if (current->isLoggedIn())
        onLoggedIn();
}

void SettingsCache::onLoggedIn()
{
    {
        QMutexLocker locker(&m_mutex);
        for (auto it = m_records.begin(); it != m_records.end();) {
            const SharedSettingsData* record = it.value().data();
            if (record->initialLoaded() || record->busyObject()->isBusy())
                ++it;
            else
                it = m_records.erase(it);
        }
    }
    if (m_client)
        m_client->setDone();
    m_client = session()->createClient<AppServer::SettingsClient>(OrvoSession::Main);
    if (!m_client)
        return;
    m_client->listenToPushEvent(AppServer::SettingsClient::settingsModifiedPushId());
    connect(m_client.data(), &AppServer::SettingsClient::sigSettingsModified, this, &SettingsCache::onSettingsModified);
}
