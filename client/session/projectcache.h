#pragma once

#include "session/entitycachetable.h"
#include "session/sharedprojectdata.h"
#include "session/sessionobject.h"

#include <QJsonObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>

namespace AppServer {
class ProjectClient;
class WbsClient;
}

// The session's project records (see EntityCacheTable for the pattern all caches share): one
// SharedProjectData per project guid, loaded on first demand, reloaded when the server announces
// a change of the project's properties or a saved work breakdown whose changed branch holds the
// project. Every login and logout empties it; records that holders keep live on, detached. After a
// reconnect of the same user the records that holders still share stay and reload, the others go.
//
// One per client session, a QObject child of it. GUI thread only.
class ProjectCache : public SessionObject
{
    Q_OBJECT

public:
    explicit ProjectCache(QObject* parent = nullptr);
    ~ProjectCache() override;

    // The stored record of guid; a new one (stored, and loaded when load is true) for a guid the
    // table does not hold. An empty guid gives a new record that is neither stored nor loaded.
    QSharedPointer<SharedProjectData> aquire(const QString& guid, bool load);

protected Q_SLOTS:
    // A held record reloads, together with the other loads of this pass of the event loop (the
    // pushes of a change of many records arrive together); requestUserGuid plays no part.
    void onProjectModified(QString projectGuid, QString requestUserGuid);
    // Every held project of a changed branch reloads, once: the tree is walked on the thread pool, and
    // the records load many to a request and reach their holders in slices (RecordBatchLoader).
    void onWbsSaved(QJsonObject wbsTree, QString requestUserGuid);
    void clear();

protected:
    void onSessionChanged() override;

private:
    // At every login: starts empty and renews the push modules.
    void installPushListeners();
    void releasePushModules();

    EntityCacheTable<SharedProjectData> m_table;
    QPointer<AppServer::ProjectClient> m_projectClient;
    QPointer<AppServer::WbsClient> m_wbsClient;
};
