/*
 * Keeps the session's shared task records current by listening to the server's pushes on the main
 * connection. A modified task or a saved work breakdown leads to a reload through the table, while
 * an active-state push carries its value and is written straight into the record. Setting up the
 * listeners empties the table first and needs both clients; without one of them neither is kept.
 */
#include "taskcache.h"

#include "protocol/pushevent.h"
#include "framework/changedwbsnodes.h"
#include "tasks/taskclient.h"
#include "wbs/wbsclient.h"

#include <QDebug>

TaskCache::TaskCache(QObject* parent)
    : SessionObject(parent)
    , m_table(this)
{
}

TaskCache::~TaskCache()
{
    releasePushModules();
}

QSharedPointer<SharedTaskData> TaskCache::aquire(const QString& guid, bool load)
{
    return m_table.aquire(guid, load);
}

void TaskCache::onTaskModified(QString taskGuid, QString)
{
    m_table.reload(taskGuid);
}

void TaskCache::onTaskActiveStateChanged(QString taskGuid, bool activeState)
{
    // A push for a task the table does not hold is dropped; no record is created for it.
    if (const QSharedPointer<SharedTaskData> record = m_table.find(taskGuid))
        record->setActive(activeState);
}

void TaskCache::onWbsSaved(QJsonObject wbsTree, QString)
{
    // The pushed tree is not copied into the records: it only yields the guids of the changed
    // nodes, which are then reloaded in one call.
    findChangedWbsNodes(this, wbsTree, [this](const QStringList& guids) { m_table.reload(guids); });
}

void TaskCache::clear()
{
    m_table.clear();
}

void TaskCache::onSessionChanged()
{
    m_table.followSession(this, &TaskCache::installPushListeners, &TaskCache::clear);
}

void TaskCache::installPushListeners()
{
    clear();
    // Lets go of the clients of an earlier call before new ones are connected to the same slots.
    releasePushModules();
    m_taskClient = session()->createClient<AppServer::TaskClient>(OrvoSession::Main);
    if (m_taskClient) {
        m_taskClient->listenToPushEvent(AppServer::PushEvent::makeId(QStringLiteral("TaskServer"),
                                                                     QStringLiteral("TaskSetProperties"),
                                                                     QStringLiteral("TaskModified")));
        m_taskClient->listenToPushEvent(AppServer::PushEvent::makeId(QStringLiteral("TaskServer"),
                                                                     QStringLiteral("TaskSetActive"),
                                                                     QStringLiteral("ActiveStateChanged")));
        connect(m_taskClient.data(), &AppServer::TaskClient::sigPushTaskModified, this, &TaskCache::onTaskModified);
        connect(m_taskClient.data(), &AppServer::TaskClient::sigPushTaskActiveStateChanged, this,
                &TaskCache::onTaskActiveStateChanged);
        m_wbsClient = session()->createClient<AppServer::WbsClient>(OrvoSession::Main);
    }
    // The second client is only created when the first one exists, so this one test covers both
    // failures. A task client that already listens is released again.
    if (!m_wbsClient) {
        releasePushModules();
        qDebug() << "FAIL Could not install push listeners in TaskCache";
        return;
    }
    m_wbsClient->listenToPushEvent(AppServer::WbsClient::wbsSavedPushId());
    connect(m_wbsClient.data(), &AppServer::WbsClient::pushWbsSaved, this, &TaskCache::onWbsSaved);
}

void TaskCache::releasePushModules()
{
    if (m_taskClient)
        m_taskClient->setDone();
    if (m_wbsClient)
        m_wbsClient->setDone();
    // The pointers must be null afterwards: installPushListeners() tests m_wbsClient even when it
    // got no task client, and a leftover one would pass for a new one.
    m_taskClient.clear();
    m_wbsClient.clear();
}
