#pragma once

#include "session/sessionobject.h"
#include "session/sharedsettingsdata.h"

#include <QHash>
#include <QPointer>
#include <QRecursiveMutex>
#include <QSharedPointer>
#include <QString>

namespace AppServer {
class SettingsClient;
}

// The session's table of settings documents: hands out the one record of each document name,
// loading it on first demand, reloads a record when the server announces that its document was
// saved (from any session of the user, this one included), and forgets every record on login and
// logout. Forgotten records live on while AbstractSettings hold them, but are no longer found.
//
// One per client session, a QObject child of it that it gives itself as session; the cache is
// set up before any AbstractSettings, so its login and logout handlers run first. GUI thread
// only; the table is guarded by a recursive mutex all the same.
class SettingsCache : public SessionObject
{
    Q_OBJECT

public:
    explicit SettingsCache(QObject* parent = nullptr);
    ~SettingsCache() override;

    // The record of name, loaded when new. An empty name gives a new record of the cache's
    // session that is neither stored nor loaded.
    QSharedPointer<SharedSettingsData> aquire(const QString& name);

protected Q_SLOTS:
    // The server's announcement that the document key was saved: a record held for it loads
    // again.
    void onSettingsModified(QString key);
    // Forgets every record.
    void clear();

protected:
    void onSessionChanged() override;

private Q_SLOTS:
    // Forgets the records that neither loaded nor are loading (made before a connection could
    // load them) and renews the client that receives the save announcements. Records read
    // during the login itself (the window's pages are made once the user is known, before the
    // login is announced) are this user's and stay: read again, a page would see its document
    // replaced while it is already in use.
    void onLoggedIn();

private:
    QRecursiveMutex m_mutex;
    QHash<QString, QSharedPointer<SharedSettingsData>> m_records;
    QPointer<AppServer::SettingsClient> m_client;
};
