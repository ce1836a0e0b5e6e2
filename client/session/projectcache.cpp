/*
 * Turns server pushes about projects and work breakdowns into reloads of the records in m_table.
 * onSessionChanged() gives the table two callbacks, one that sets up the push modules and one that
 * empties the table. The slots connected during the setup only pass guids on; the table does the
 * loading.
 */
#include "projectcache.h"

#include "framework/changedwbsnodes.h"
#include "projects/projectclient.h"
#include "protocol/pushevent.h"
#include "wbs/wbsclient.h"

#include <QDebug>

ProjectCache::ProjectCache(QObject* parent)
    : SessionObject(parent)
    , m_table(this)
{
}

ProjectCache::~ProjectCache()
{
    releasePushModules();
}

QSharedPointer<SharedProjectData> ProjectCache::aquire(const QString& guid, bool load)
{
    return m_table.aquire(guid, load);
}

void ProjectCache::onProjectModified(QString projectGuid, QString)
{
    m_table.reload(projectGuid);
}

void ProjectCache::onWbsSaved(QJsonObject wbsTree, QString)
{
    findChangedWbsNodes(this, wbsTree, [this](const QStringList& guids) { m_table.reload(guids); });
}

void ProjectCache::clear()
{
    m_table.clear();
}

void ProjectCache::onSessionChanged()
{
    m_table.followSession(this, &ProjectCache::installPushListeners, &ProjectCache::clear);
}

void ProjectCache::installPushListeners()
{
    // The old modules end before new ones take their place in the pointers; replaced without
    // setDone(), they could no longer be reached from here.
    clear();
    releasePushModules();
    m_projectClient = session()->createClient<AppServer::ProjectClient>(OrvoSession::Main);
    if (m_projectClient) {
        m_projectClient->listenToPushEvent(AppServer::PushEvent::makeId(QStringLiteral("ProjectServer"),
                                                                        QStringLiteral("ProjectSetProperties"),
                                                                        QStringLiteral("ProjectModified")));
        connect(m_projectClient.data(), &AppServer::ProjectClient::sigPushProjectModified, this,
                &ProjectCache::onProjectModified);
        m_wbsClient = session()->createClient<AppServer::WbsClient>(OrvoSession::Main);
    }
    // Covers both failures: the pointer was cleared above and is set only after the project client
    // exists. If just the second module is missing, the first, already listening, is ended too, so
    // the cache follows both pushes or neither.
    if (!m_wbsClient) {
        releasePushModules();
        qDebug() << "FAIL Could not install push listeners in ProjectCache";
        return;
    }
    m_wbsClient->listenToPushEvent(AppServer::WbsClient::wbsSavedPushId());
    connect(m_wbsClient.data(), &AppServer::WbsClient::pushWbsSaved, this, &ProjectCache::onWbsSaved);
}

void ProjectCache::releasePushModules()
{
    // Either pointer may be null, after a failed setup or a second call.
    if (m_projectClient)
        m_projectClient->setDone();
    if (m_wbsClient)
        m_wbsClient->setDone();
    m_projectClient.clear();
    m_wbsClient.clear();
}
