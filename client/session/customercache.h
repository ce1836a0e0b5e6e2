#pragma once

#include "session/entitycachetable.h"
#include "session/sharedcustomerdata.h"
#include "session/sessionobject.h"

#include <QPointer>

namespace AppServer {
class CustomerClient;
class FileClient;
}

// The session's customers, one shared SharedCustomerData per customer guid. A record reloads
// when the server pushes a change of its customer, and shows a newly uploaded photo (the
// customer's "avatarFull" file) at once. A login or logout empties the table (another user may
// not read the same customers); a reconnect keeps and reloads the records that holders share.
//
// GUI thread only.
class CustomerCache : public SessionObject
{
    Q_OBJECT

public:
    explicit CustomerCache(QObject* parent = nullptr);
    ~CustomerCache() override;

    // See EntityCacheTable::aquire; the record of an empty guid is unshared.
    QSharedPointer<SharedCustomerData> aquire(const QString& guid, bool load);
    // The stored record of guid, null when none is stored; loads nothing.
    QSharedPointer<SharedCustomerData> find(const QString& guid) const { return m_table.find(guid); }

protected Q_SLOTS:
    void onSessionChanged() override;
    void onCustomerModified(const QString& guid, const QString& requestUserGuid);
    void onFileModified(const QString& fileGuid, const QString& parentGuid, const QString& context);
    void clear();

private:
    void installPushListeners();
    void releasePushModules();

    EntityCacheTable<SharedCustomerData> m_table{ this };
    QPointer<AppServer::CustomerClient> m_customerClient;
    QPointer<AppServer::FileClient> m_fileClient;
};
