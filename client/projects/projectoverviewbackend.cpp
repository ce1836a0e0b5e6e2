#include "projectoverviewbackend.h"

#include "foundation/asyncresult.h"
#include "foundation/colortext.h"
#include "foundation/datetimeutils.h"
#include "framework/dirtyobject.h"
#include "framework/nativeutils.h"
#include "framework/requestoutcome.h"
#include "projects/projectclient.h"
#include "protocol/eventdata.h"
#include "users/userreference.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

namespace {

// What a load reads, in the order it applies them.
const QStringList LoadedProperties = {
    QStringLiteral("name"),          QStringLiteral("displayId"),     QStringLiteral("responsibleUser"),
    QStringLiteral("creator"),       QStringLiteral("creationDate"),  QStringLiteral("status"),
    QStringLiteral("priority"),      QStringLiteral("annotation"),    QStringLiteral("privateObject"),
    QStringLiteral("color"),         QStringLiteral("estimatedDuration"), QStringLiteral("estimatedEffort"),
};

} // namespace

ProjectOverviewBackend::ProjectOverviewBackend(QObject* parent)
    : SessionObject(parent)
    , m_responsibleUser(new UserReference(this))
    , m_creatorUser(new UserReference(this))
    , m_dirtyObject(new DirtyObject(this))
{
    for (auto changed : {&ProjectOverviewBackend::projectIdChanged, &ProjectOverviewBackend::nameChanged,
                         &ProjectOverviewBackend::statusChanged, &ProjectOverviewBackend::priorityChanged,
                         &ProjectOverviewBackend::annotationChanged, &ProjectOverviewBackend::privateObjectChanged,
                         &ProjectOverviewBackend::colorChanged, &ProjectOverviewBackend::estimatedDurationChanged,
                         &ProjectOverviewBackend::estimatedEffortChanged})
        connect(this, changed, this, &ProjectOverviewBackend::modified);
    connect(m_responsibleUser, &UserReference::userGuidChanged, this, &ProjectOverviewBackend::modified);
    connect(m_creatorUser, &UserReference::userGuidChanged, this, &ProjectOverviewBackend::modified);
    clear();
}

QString ProjectOverviewBackend::creationDate() const
{
    return NativeUtils::instance()->prettyPrintTimestamp(m_creationDate);
}

void ProjectOverviewBackend::setLoadedGuid(const QString& guid)
{
    if (guid == m_loadedGuid && !(m_loadedGuid.isNull() && !guid.isNull()))
        return;
    m_loadedGuid = guid;
    m_dirtyObject->setUntouched(m_loadedGuid.isNull());
    Q_EMIT loadedGuidChanged();
}

void ProjectOverviewBackend::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT nameChanged();
}

void ProjectOverviewBackend::setProjectId(int projectId)
{
    if (projectId == m_projectId)
        return;
    m_projectId = projectId;
    Q_EMIT projectIdChanged();
}

void ProjectOverviewBackend::setStatus(ProjectSemantics::Status status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

void ProjectOverviewBackend::setPriority(ProjectSemantics::Priority priority)
{
    if (priority == m_priority)
        return;
    m_priority = priority;
    Q_EMIT priorityChanged();
}

void ProjectOverviewBackend::setAnnotation(const QString& annotation)
{
    if (annotation == m_annotation)
        return;
    m_annotation = annotation;
    Q_EMIT annotationChanged();
}

void ProjectOverviewBackend::setPrivateObject(bool privateObject)
{
    if (privateObject == m_privateObject)
        return;
    m_privateObject = privateObject;
    Q_EMIT privateObjectChanged();
}

void ProjectOverviewBackend::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    Q_EMIT colorChanged();
}

void ProjectOverviewBackend::setEstimatedDuration(int seconds)
{
    if (seconds < 0 || seconds == m_estimatedDuration)
        return;
    m_estimatedDuration = seconds;
    Q_EMIT estimatedDurationChanged();
}

void ProjectOverviewBackend::setEstimatedEffort(int seconds)
{
    if (seconds == m_estimatedEffort)
        return;
    m_estimatedEffort = seconds;
    Q_EMIT estimatedEffortChanged();
}

void ProjectOverviewBackend::modified()
{
    if (!busyObject()->isBusy())
        m_dirtyObject->setToDirty();
}

AsyncResult* ProjectOverviewBackend::load(const QString& guid)
{
    if (m_pendingLoad)
        return m_pendingLoad;
    auto* result = new AsyncResult(this);
    // Recorded now, not in the queued step: a second call before the step runs gets this result.
    m_pendingLoad = result;
    busyObject()->runWhenIdle([this, result, guid] { startLoad(result, guid); });
    return result;
}

void ProjectOverviewBackend::startLoad(AsyncResult* result, const QString& guid)
{
    // Busy until the result is gone, so the values of the answer make nothing dirty.
    busyObject()->busyDuringObjectLifetime(result);
    connect(result, &AsyncResult::finished, this, [this] {
        m_dirtyObject->clear();
        Q_EMIT loaded();
    });
    m_dirtyObject->clear();
    setLoadedGuid(guid);
    auto* client = session() ? session()->createClient<AppServer::ProjectClient>(OrvoSession::Main) : nullptr;
    if (!client) {
        result->setFinished();
        return;
    }
    connect(client, &AppServer::ProjectClient::sigGetProjectProperties, result, [this, result](const QJsonArray& objects) {
        onGetEntityProperties(objects);
        result->setSuccess();
        result->setFinished();
    });
    RequestOutcome::failOnRefusal(client, result);
    client->getProjectProperties({guid}, LoadedProperties);
    client->setDone();
}

void ProjectOverviewBackend::refresh()
{
    load(m_loadedGuid);
}

void ProjectOverviewBackend::onGetEntityProperties(const QJsonArray& objects)
{
    if (objects.isEmpty())
        return;
    const QJsonObject object = objects.first().toObject();
    const auto text = [&object](const char* key) { return object.value(QLatin1String(key)).toString(); };
    setName(text("name"));
    setProjectId(object.value(QLatin1String("displayId")).toInt());
    m_responsibleUser->setUserGuid(text("responsibleUser"));
    m_creatorUser->setUserGuid(text("creator"));
    setAnnotation(text("annotation"));
    m_creationDate = utcDateTimeFromString(text("creationDate"));
    Q_EMIT creationDateChanged();
    setStatus(ProjectSemantics::instance()->statusFromValue(text("status")));
    setPriority(ProjectSemantics::instance()->priorityFromValue(text("priority")));
    setPrivateObject(object.value(QLatin1String("privateObject")).toBool());
    setColor(colorFromHexString(text("color")));
    setEstimatedDuration(object.value(QLatin1String("estimatedDuration")).toInt());
    const QJsonValue effort = object.value(QLatin1String("estimatedEffort"));
    setEstimatedEffort(effort.isNull() || effort.isUndefined() ? -1 : effort.toInt());
}

AsyncResult* ProjectOverviewBackend::save()
{
    if (m_pendingSave)
        return m_pendingSave;
    auto* result = new AsyncResult(this);
    m_pendingSave = result;
    busyObject()->runWhenIdle([this, result] { startSave(result); });
    return result;
}

void ProjectOverviewBackend::startSave(AsyncResult* result)
{
    busyObject()->busyDuringObjectLifetime(result);
    connect(result, &AsyncResult::finished, this, [this, result] {
        if (result->isSuccess())
            m_dirtyObject->setToNotDirty();
    });
    auto* client = session() && !m_loadedGuid.isEmpty()
                       ? session()->createClient<AppServer::ProjectClient>(OrvoSession::Main)
                       : nullptr;
    if (!client) {
        result->setFinished();
        return;
    }
    QList<AppServer::EventData> properties{
        {QStringLiteral("name"), m_name},
        {QStringLiteral("responsibleUser"), m_responsibleUser->userGuid()},
        {QStringLiteral("annotation"), m_annotation},
        {QStringLiteral("privateObject"), m_privateObject},
        {QStringLiteral("color"), colorToHexString(m_color.rgba())},
        {QStringLiteral("estimatedDuration"), m_estimatedDuration},
        {QStringLiteral("estimatedEffort"), m_estimatedEffort},
    };
    if (m_status != ProjectSemantics::None)
        properties.append({QStringLiteral("status"), ProjectSemantics::instance()->valueFromStatus(m_status)});
    if (m_priority != ProjectSemantics::Unknown)
        properties.append({QStringLiteral("priority"), ProjectSemantics::instance()->valueFromPriority(m_priority)});
    connect(client, &AppServer::ProjectClient::sigSetProjectProperties, result, [result] {
        result->setSuccess();
        result->setFinished();
    });
    RequestOutcome::failOnRefusal(client, result);
    client->setProjectProperties(m_loadedGuid, properties);
    client->setDone();
}

void ProjectOverviewBackend::clear()
{
    setLoadedGuid(QString());
    setStatus(ProjectSemantics::Open);
    setPriority(ProjectSemantics::Normal);
    setPrivateObject(false);
    setAnnotation(QString());
    setName(QString());
    setProjectId(0);
    setEstimatedDuration(0);
    if (session()) {
        m_responsibleUser->setUserGuid(session()->loggedInUserGuid());
        m_creatorUser->setUserGuid(session()->loggedInUserGuid());
    } else {
        m_responsibleUser->clear();
        m_creatorUser->clear();
    }
    m_dirtyObject->clear();
}

void ProjectOverviewBackend::onSessionChanged()
{
    connect(session(), &OrvoSession::sigLoggedIn, this, &ProjectOverviewBackend::onLoggedIn);
    if (session()->isLoggedIn())
        onLoggedIn();
}

void ProjectOverviewBackend::onLoggedIn()
{
    takeLoggedInUser();
}

void ProjectOverviewBackend::takeLoggedInUser()
{
    const bool untouched = m_dirtyObject->untouched();
    const bool dirty = m_dirtyObject->dirty();
    m_responsibleUser->setUserGuid(session()->loggedInUserGuid());
    m_creatorUser->setUserGuid(session()->loggedInUserGuid());
    m_dirtyObject->setDirty(dirty);
    m_dirtyObject->setUntouched(untouched);
}
