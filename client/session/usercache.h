#pragma once

#include "session/entitycachetable.h"
#include "session/shareduserdata.h"
#include "session/sessionobject.h"

#include <QPointer>

namespace AppServer {
class FileClient;
class UserClient;
}

// The session's users, one shared SharedUserData per user guid. A record reloads when the server
// pushes a change of its user, and takes a new photo when the user's portrait is uploaded or
// deleted. A login keeps the table (a user's name needs no rights that a login could change), a
// logout empties it, and a reconnect keeps and reloads the records that holders share.
//
// GUI thread only.
class UserCache : public SessionObject
{
    Q_OBJECT

public:
    explicit UserCache(QObject* parent = nullptr);
    ~UserCache() override;

    // See EntityCacheTable::aquire.
    QSharedPointer<SharedUserData> aquire(const QString& guid, bool load);
    // The stored record of guid, null when none is stored; loads nothing.
    QSharedPointer<SharedUserData> find(const QString& guid) const { return m_table.find(guid); }

protected Q_SLOTS:
    void onSessionChanged() override;
    void onUserModified(const QString& userGuid, const QString& requestUserGuid);
    void onFileModified(const QString& fileGuid, const QString& parentGuid, const QString& context);
    void clear();

private:
    void installPushListeners();
    void releasePushModules();

    EntityCacheTable<SharedUserData> m_table{ this };
    QPointer<AppServer::UserClient> m_userClient;
    QPointer<AppServer::FileClient> m_fileClient;
};
