#pragma once

#include "session/entitycachetable.h"
#include "session/sharedboarddata.h"
#include "session/sessionobject.h"

#include <QPointer>
#include <QSharedPointer>
#include <QString>

namespace AppServer {
class BoardClient;
}

// The session's board records (see EntityCacheTable): one SharedBoardData per board guid,
// loaded on first demand and reloaded when the server announces a change of the board, so that
// every list row and page showing a board shows the same name and colour. Every login and
// logout empties it; records that holders keep live on, detached. After a reconnect the records
// still held reload, since pushes sent meanwhile are lost.
//
// One per client session, a QObject child of it. GUI thread only.
class BoardCache : public SessionObject
{
    Q_OBJECT

public:
    explicit BoardCache(QObject* parent = nullptr);
    ~BoardCache() override;

    // The stored record of guid; a new one (stored, and loaded when load is true) for a guid the
    // table does not hold. An empty guid gives a new private record, neither stored nor loaded.
    QSharedPointer<SharedBoardData> aquire(const QString& guid, bool load);
    bool contains(const QString& guid) const { return m_table.contains(guid); }

public Q_SLOTS:
    // A held record reloads, whoever changed the board; an unknown guid is ignored.
    void onBoardModified(QString guid, QString requestUserGuid);
    void clear();

protected:
    void onSessionChanged() override;

private:
    // At every login: starts empty and renews the push module.
    void installPushListener();
    void releasePushModule();

    EntityCacheTable<SharedBoardData> m_table;
    QPointer<AppServer::BoardClient> m_pushClient;
};
