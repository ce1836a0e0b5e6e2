#include "openproject.h"

#include "foundation/asyncresult.h"
#include "framework/dirtyobject.h"
#include "framework/requestoutcome.h"
#include "projects/projectclient.h"
#include "projects/projectoverviewbackend.h"

#include <QDebug>

OpenProject::OpenProject(QObject* parent)
    : SessionObject(parent)
    , m_overview(new ProjectOverviewBackend(this))
    , m_dirtyObject(new DirtyObject(this))
{
    busyObject()->connectBusyObject(m_overview->busyObject());
    m_dirtyObject->connectDirtyObject(m_overview->dirtyObject());
    clear();
}

void OpenProject::setProjectGuid(const QString& guid)
{
    if (guid == m_projectGuid)
        return;
    m_projectGuid = guid;
    m_dirtyObject->setUntouched(guid.isEmpty());
    m_overview->setLoadedGuid(guid);
    Q_EMIT projectGuidChanged();
}

AsyncResult* OpenProject::load(const QString& guid)
{
    // A finished result lingers until the event loop deletes it; it is no pending load.
    if (m_pendingLoad && !m_pendingLoad->isFinished())
        return m_pendingLoad;
    auto* result = new AsyncResult(this);
    if (guid.isEmpty()) {
        result->setFinished();
        return result;
    }
    m_pendingLoad = result;
    busyObject()->runWhenIdle([this, result, guid] { startLoad(result, guid); });
    return result;
}

void OpenProject::startLoad(AsyncResult* result, const QString& guid)
{
    m_dirtyObject->clear();
    if (!session()) {
        qWarning() << Q_FUNC_INFO << "Session not set.";
        result->setFinished();
        return;
    }
    setProjectGuid(guid);
    AsyncResult* overview = m_overview->load(guid);
    connect(overview, &AsyncResult::finished, result, [this, overview, result] {
        if (overview->isSuccess())
            result->setSuccess();
        else
            result->setError(overview->error());
        busyObject()->runWhenIdle([this, result] {
            Q_EMIT loaded();
            result->setFinished();
        });
    });
}

void OpenProject::refresh()
{
    load(m_projectGuid);
}

AsyncResult* OpenProject::save()
{
    auto* result = new AsyncResult(this);
    if (!session()) {
        qDebug() << Q_FUNC_INFO << "session not set";
        result->setFinished();
        return result;
    }
    // Checked before a new project is created, so that no nameless one is left behind.
    const QString refusal = m_overview->saveRefusal();
    if (!refusal.isEmpty()) {
        result->setError(refusal);
        result->setFinished();
        return result;
    }
    if (!m_projectGuid.isEmpty()) {
        finishSave(saveEntity(), result, &OpenProject::modified);
        return result;
    }
    AsyncResult* creation = createEntity();
    connect(creation, &AsyncResult::finished, result, [this, creation, result] {
        if (!creation->isSuccess()) {
            result->setError(creation->error());
            result->setFinished();
            return;
        }
        setProjectGuid(creation->result().toString());
        finishSave(saveEntity(), result, &OpenProject::created);
    });
    return result;
}

void OpenProject::finishSave(AsyncResult* step, AsyncResult* result, void (OpenProject::*done)())
{
    connect(step, &AsyncResult::finished, result, [this, step, result, done] {
        if (!step->isSuccess()) {
            result->setError(step->error());
            result->setFinished();
            return;
        }
        result->setSuccess();
        result->setFinished();
        Q_EMIT(this->*done)();
    });
}

AsyncResult* OpenProject::createEntity()
{
    auto* result = new AsyncResult(this);
    busyObject()->busyDuringObjectLifetime(result);
    auto* client = session()->createClient<AppServer::ProjectClient>(OrvoSession::Main);
    if (!client) {
        result->setFinished();
        return result;
    }
    connect(client, &AppServer::ProjectClient::sigProjectCreated, result,
            [result](bool created, const QString& guid) {
                if (created) {
                    result->setResult(guid);
                    result->setSuccess();
                }
                result->setFinished();
            });
    RequestOutcome::failOnRefusal(client, result);
    client->createProject({});
    client->setDone();
    return result;
}

AsyncResult* OpenProject::saveEntity()
{
    return m_overview->save();
}

void OpenProject::clear()
{
    if (busyObject()->isBusy()) {
        qWarning() << Q_FUNC_INFO << "Is busy.";
        return;
    }
    m_overview->clear();
    setProjectGuid(QString());
    m_dirtyObject->clear();
    Q_EMIT cleared();
}
