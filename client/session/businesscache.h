#pragma once

#include "session/entitycachetable.h"
#include "session/sharedbusinessdata.h"
#include "session/sessionobject.h"

#include <QPointer>

namespace AppServer {
class BusinessClient;
class FileClient;
}

// The session's businesses, one shared SharedBusinessData per business guid. A record reloads
// when the server pushes a change of its business, and shows a newly uploaded logo (the
// business's "avatarFull" file) at once. A login or logout empties the table (another user may
// not read the same businesses); a reconnect keeps and reloads the records that holders share.
//
// GUI thread only.
class BusinessCache : public SessionObject
{
    Q_OBJECT

public:
    explicit BusinessCache(QObject* parent = nullptr);
    ~BusinessCache() override;

    // See EntityCacheTable::aquire; the record of an empty guid is unshared.
    QSharedPointer<SharedBusinessData> aquire(const QString& guid, bool load);
    // The stored record of guid, null when none is stored; loads nothing.
    QSharedPointer<SharedBusinessData> find(const QString& guid) const { return m_table.find(guid); }

protected Q_SLOTS:
    void onSessionChanged() override;
    void onBusinessModified(const QString& guid, const QString& requestUserGuid);
    void onFileModified(const QString& fileGuid, const QString& parentGuid, const QString& context);
    void clear();

private:
    void installPushListeners();
    void releasePushModules();

    EntityCacheTable<SharedBusinessData> m_table{ this };
    QPointer<AppServer::BusinessClient> m_businessClient;
    QPointer<AppServer::FileClient> m_fileClient;
};
