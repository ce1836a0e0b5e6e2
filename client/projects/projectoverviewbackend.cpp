/*
 * Loads one project into editable fields, tracks whether the user changed them, and writes them
 * back in stages. A load queues until the backend is idle, sends the project, date and tag
 * requests side by side, and finishes its result once the backend is idle again. A save runs
 * strictly in order: tags, dates, properties, then the attachment to a parent project, with the
 * first error kept as the outcome. Both share the busy object: while it is busy, field changes
 * count as the backend's own and leave the project clean. A null loaded guid stands for a new
 * project, which load() must replace before save() accepts it.
 */
#include "projectoverviewbackend.h"

#include "calendar/datetimeevent.h"
#include "connection/clientmodule.h"
#include "foundation/asyncresult.h"
#include "foundation/colortext.h"
#include "foundation/datetimeutils.h"
#include "session/dirtyobject.h"
#include "framework/entitysemantics.h"
#include "framework/nativeutils.h"
#include "framework/requestoutcome.h"
#include "framework/responsetext.h"
#include "projects/projectclient.h"
#include "protocol/dispatchresult.h"
#include "protocol/eventdata.h"
#include "tags/activetagsbackend.h"
#include "timetracking/controllingclient.h"
#include "users/userreference.h"
#include "wbs/wbsclient.h"

#include <QJsonValue>
#include <QStringList>

#include <functional>

namespace {

// What a load reads, in the order it applies them.
const QStringList LoadedProperties{
    QStringLiteral("name"),          QStringLiteral("displayId"),       QStringLiteral("responsibleUser"),
    QStringLiteral("creator"),       QStringLiteral("creationDate"),    QStringLiteral("status"),
    QStringLiteral("priority"),      QStringLiteral("annotation"),      QStringLiteral("privateObject"),
    QStringLiteral("color"),         QStringLiteral("estimatedDuration"), QStringLiteral("subscribed"),
    QStringLiteral("estimatedEffort"), QStringLiteral("invoices"),      QStringLiteral("invoicedBy"),
    QStringLiteral("offers"),        QStringLiteral("offeredBy"),       QStringLiteral("subscribedUsers"),
    QStringLiteral("statusHistory"), QStringLiteral("inBranch")};

// The "guid" texts of an array of objects, in order; an object without one gives "".
QJsonArray guidsOf(const QJsonValue& objects)
{
    // A value that is no array, such as a property missing from the answer, converts to an empty
    // array and so gives an empty list. [{"guid":"a"},{}] gives ["a",""]: the positions are kept.
    QJsonArray guids;
    for (const QJsonValue& object : objects.toArray())
        guids.append(object.toObject().value(QStringLiteral("guid")).toString());
    return guids;
}

} // namespace

// The parts are children of this object and live as long as it does. The connections come before
// the closing clear(), whose setters therefore already run through modified(); clear() ends by
// resetting the dirty state, so a fresh backend starts without edits.
ProjectOverviewBackend::ProjectOverviewBackend(QObject* parent)
    : SessionObject(parent)
    , m_activeTags(new ActiveTagsBackend(this))
    , m_responsibleUser(new UserReference(this))
    , m_creatorUser(new UserReference(this))
    , m_dirtyObject(new DirtyObject(this))
    , m_estimatedStartDate(new DateTimeEvent(this))
    , m_dueDate(new DateTimeEvent(this))
{
    busyObject()->setObjectName(QStringLiteral("ProjectOverviewBackend"));
    // Tag requests run in their own backend. Joining its busy state to this one makes the idle
    // steps of load() and save() wait for them too.
    busyObject()->connectBusyObject(m_activeTags->busyObject());
    // The dates and tags keep dirty states of their own, which saveDates() reads to decide what to
    // send; joined here, they also count towards the dirty state of the whole project.
    m_dirtyObject->connectDirtyObjects(
        {m_estimatedStartDate->dirtyObject(), m_dueDate->dirtyObject(), m_activeTags->dirtyObject()});

    // A pending attachment is an unsaved change of its own; the branch alone is not (it is
    // sent only with an attachment).
    for (auto changed : {&ProjectOverviewBackend::projectIdChanged, &ProjectOverviewBackend::nameChanged,
                         &ProjectOverviewBackend::statusChanged, &ProjectOverviewBackend::priorityChanged,
                         &ProjectOverviewBackend::annotationChanged, &ProjectOverviewBackend::privateObjectChanged,
                         &ProjectOverviewBackend::colorChanged, &ProjectOverviewBackend::estimatedDurationChanged,
                         &ProjectOverviewBackend::estimatedEffortChanged,
                         &ProjectOverviewBackend::parentProjectGuidChanged})
        connect(this, changed, this, &ProjectOverviewBackend::modified);
    // The user references are objects of their own, so their changes reach modified() through
    // their own signal instead of the list above. Subscription, branch and status history are in
    // neither place: changing them does not make the project dirty.
    connect(m_responsibleUser, &UserReference::userGuidChanged, this, &ProjectOverviewBackend::modified);
    connect(m_creatorUser, &UserReference::userGuidChanged, this, &ProjectOverviewBackend::modified);
    clear();
}

QString ProjectOverviewBackend::creationDate() const
{
    return NativeUtils::instance()->prettyPrintTimestamp(m_creationDate);
}

QString ProjectOverviewBackend::saveRefusal() const
{
    // A name of blanks only is refused as well, since "   " trims to "". An empty return means
    // that the fields themselves stand in the way of no save; save() then checks the session and
    // the guid.
    return m_name.trimmed().isEmpty() ? tr("Bitte einen Projektnamen eingeben.") : QString();
}

// ---- Setters ----

void ProjectOverviewBackend::setLoadedGuid(const QString& guid)
{
    // QString counts null and empty as equal; here a null guid (a new project) and an empty one
    // differ.
    if (guid == m_loadedGuid && !(m_loadedGuid.isNull() && !guid.isNull()))
        return;
    m_loadedGuid = guid;
    // Only a null guid, the new project, counts as untouched. The flag is set before the signal
    // goes out, so a listener to loadedGuidChanged() already finds it right.
    m_dirtyObject->setUntouched(m_loadedGuid.isNull());
    m_activeTags->setSrcObjGuid(m_loadedGuid);
    Q_EMIT loadedGuidChanged();
}

// Like the setters below, it returns early on an equal value. This matters beyond saving a signal:
// the signal leads to modified(), so without the test writing back the same text would make the
// project dirty.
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
    // Negative durations are dropped without a signal and the old value stays; 0 is the smallest
    // one stored.
    if (seconds < 0 || seconds == m_estimatedDuration)
        return;
    m_estimatedDuration = seconds;
    Q_EMIT estimatedDurationChanged();
}

void ProjectOverviewBackend::setSubscription(bool subscribed)
{
    if (subscribed == m_subscribed)
        return;
    m_subscribed = subscribed;
    Q_EMIT subscribedChanged();
}

void ProjectOverviewBackend::setEstimatedEffort(int seconds)
{
    // -1 is allowed here, unlike for the duration, because it stands for no estimate:
    // applyProperties() sets it when the server sends none. Anything below is ignored.
    if (seconds < -1 || seconds == m_estimatedEffort)
        return;
    m_estimatedEffort = seconds;
    Q_EMIT estimatedEffortChanged();
}

void ProjectOverviewBackend::setBranch(const QJsonObject& branch)
{
    const QString guidKey = QStringLiteral("guid");
    const QString nameKey = QStringLiteral("name");
    const QString current = m_branch.value(guidKey).toString();
    // A branch given without a guid text is compared as if it had the current guid, so only its
    // name decides. With {"guid":"a","name":"x"} stored, {"name":"x"} changes nothing, while
    // {"name":"y"} is a change.
    const QString given = branch.value(guidKey).isString() ? branch.value(guidKey).toString() : current;
    if (given == current && branch.value(nameKey).toString() == m_branch.value(nameKey).toString())
        return;
    // The object is replaced whole, not merged: after {"name":"y"} the stored branch has no guid
    // any more.
    m_branch = branch;
    Q_EMIT branchChanged();
}

void ProjectOverviewBackend::setParentProjectGuid(const QString& guid)
{
    if (guid == m_parentProjectGuid)
        return;
    m_parentProjectGuid = guid;
    Q_EMIT parentProjectGuidChanged();
}

void ProjectOverviewBackend::setGuidList(QJsonArray& stored, const QJsonValue& objects,
                                         void (ProjectOverviewBackend::*changed)())
{
    // Only the guids are compared and kept, in order. An object whose other values changed
    // therefore emits nothing, while the same guids in another order do count as a change. The
    // caller passes the member to fill and the signal that belongs to it, which have to match.
    const QJsonArray guids = guidsOf(objects);
    if (guids == stored)
        return;
    stored = guids;
    Q_EMIT(this->*changed)();
}

void ProjectOverviewBackend::setStatusHistory(const QJsonArray& history)
{
    if (history == m_statusHistory)
        return;
    m_statusHistory = history;
    Q_EMIT statusHistoryChanged();
}

void ProjectOverviewBackend::modified()
{
    // Values arriving from the server pass through the same setters as the user's edits. The busy
    // state tells them apart: during a load or save nothing is marked, otherwise each change is an
    // edit. Code that sets fields while idle has to restore the dirty state itself, as clear() and
    // onLoggedIn() do.
    if (!busyObject()->isBusy())
        m_dirtyObject->setToDirty();
}

// ---- Loading ----

AsyncResult* ProjectOverviewBackend::load(const QString& guid)
{
    // While a load is unfinished, every further call shares its result, and the guid of the
    // further call is not looked at.
    if (m_pendingLoad && !m_pendingLoad->isFinished())
        return m_pendingLoad;
    auto* result = new AsyncResult(this);
    // Here the result is already finished when it is returned, so a caller has to check
    // isFinished() and not rely on the signal alone.
    if (!session()) {
        result->setError(QStringLiteral("session nullptr"));
        result->setFinished();
        return result;
    }
    // Recorded now, not in the queued step: a second call before the step runs gets this result.
    m_pendingLoad = result;
    // The step may wait for long, and the result can be deleted meanwhile. The guarded pointer
    // then reads null and the load is dropped.
    const QPointer<AsyncResult> pending(result);
    busyObject()->runWhenIdle([this, pending, guid] {
        if (pending)
            runLoad(pending, guid);
    });
    return result;
}

void ProjectOverviewBackend::runLoad(AsyncResult* result, const QString& guid)
{
    // Connected before the session check, so that the early failure below also releases
    // m_pendingLoad and emits loaded(). That signal thus says that the load ended, not that it
    // succeeded; the result tells which.
    connect(result, &AsyncResult::finished, this, [this, result] {
        if (m_pendingLoad == result)
            m_pendingLoad = nullptr;
        m_dirtyObject->clear();
        Q_EMIT loaded();
    });
    if (!session()) {
        // The session went while the load waited; nothing is sent and load works again.
        result->setError(QStringLiteral("session nullptr"));
        result->setFinished();
        return;
    }
    // Edits of the previous project end here, before the new guid is set. The two dates are
    // cleared first because their dirty states feed the project's.
    m_estimatedStartDate->dirtyObject()->clear();
    m_dueDate->dirtyObject()->clear();
    m_dirtyObject->clear();
    setLoadedGuid(guid);

    if (auto* client = session()->createClient<AppServer::ProjectClient>(OrvoSession::Main)) {
        // The backend counts as busy until the client is gone, which covers the time in which the
        // answers are applied. Both clients run at once and their answers may come in either
        // order; they fill separate fields.
        busyObject()->busyDuringObjectLifetime(client);
        RequestOutcome::recordFailures(client, result);
        connect(client, &AppServer::ProjectClient::sigGetProjectProperties, this,
                &ProjectOverviewBackend::onGetEntityProperties);
        client->getProjectProperties({guid}, LoadedProperties);
        client->setDone();
    }
    if (auto* client = session()->createClient<AppServer::ControllingClient>(OrvoSession::Main)) {
        busyObject()->busyDuringObjectLifetime(client);
        RequestOutcome::recordFailures(client, result);
        connect(client, &AppServer::ControllingClient::sigGetEstimatedStartDate, this,
                &ProjectOverviewBackend::onGetEstimatedStartDate);
        connect(client, &AppServer::ControllingClient::sigGetDueDate, this, &ProjectOverviewBackend::onGetDueDate);
        client->getEstimatedStartDate(m_loadedGuid);
        client->getDueDate(m_loadedGuid);
        client->setDone();
    }
    m_activeTags->load(guid);

    const QPointer<AsyncResult> pending(result);
    // Queued after the requests have made the backend busy, so it runs when they and the tags are
    // through. Placed before them, it could finish the result with nothing loaded.
    busyObject()->runWhenIdle([pending] {
        if (!pending)
            return;
        // The clients record their failures in the result while they run. A valid error found here
        // therefore means that a request failed, and the result finishes without success.
        if (!pending->error().isValid())
            pending->setSuccess();
        pending->setFinished();
    });
}

void ProjectOverviewBackend::refresh()
{
    // The server's values overwrite the fields, so unsaved edits of the loaded properties are
    // lost. reloadStatusHistory() is the way to update the history alone.
    load(m_loadedGuid);
}

void ProjectOverviewBackend::reloadStatusHistory()
{
    // Without a session or a guid there is nothing to ask for, and the call ends quietly. The
    // request has no result object: the only sign of its success is statusHistoryChanged(),
    // emitted if the history differs.
    auto* client = session() && !m_loadedGuid.isEmpty()
                       ? session()->createClient<AppServer::ProjectClient>(OrvoSession::Main)
                       : nullptr;
    if (!client)
        return;
    busyObject()->busyDuringObjectLifetime(client);
    const QString guid = m_loadedGuid;
    connect(client, &AppServer::ProjectClient::sigGetProjectProperties, this, [this, guid](const QJsonArray& objects) {
        // A project loaded meanwhile has its own history.
        if (guid == m_loadedGuid && !objects.isEmpty())
            setStatusHistory(objects.first().toObject().value(QLatin1String("statusHistory")).toArray());
    });
    client->getProjectProperties({guid}, {QStringLiteral("statusHistory")});
    client->setDone();
}

void ProjectOverviewBackend::onGetEntityProperties(const QJsonArray& objects)
{
    // An empty answer leaves the fields as they were.
    if (!objects.isEmpty())
        applyProperties(objects.first().toObject());
}

// Runs while the load's client keeps the backend busy, so none of these setters marks an edit. A
// property missing from the answer is not skipped: it becomes an empty text, 0 or false and
// replaces the former value.
void ProjectOverviewBackend::applyProperties(const QJsonObject& project)
{
    const auto text = [&project](const char* key) { return project.value(QLatin1String(key)).toString(); };
    setName(text("name"));
    setProjectId(project.value(QLatin1String("displayId")).toInt());
    m_responsibleUser->setUserGuid(text("responsibleUser"));
    m_creatorUser->setUserGuid(text("creator"));
    setAnnotation(text("annotation"));
    m_creationDate = utcDateTimeFromString(text("creationDate"));
    Q_EMIT creationDateChanged();
    setStatus(ProjectSemantics::instance()->statusFromValue(text("status")));
    setPriority(ProjectSemantics::instance()->priorityFromValue(text("priority")));
    setPrivateObject(project.value(QLatin1String("privateObject")).toBool());
    setColor(colorFromHexString(text("color")));
    setEstimatedDuration(project.value(QLatin1String("estimatedDuration")).toInt());
    setSubscription(project.value(QLatin1String("subscribed")).toBool());
    // Kept exactly as received, because saveProperties() sends the list back with every save.
    m_subscribedUsers = project.value(QLatin1String("subscribedUsers")).toArray();
    const QJsonValue effort = project.value(QLatin1String("estimatedEffort"));
    // toInt() alone would turn a missing effort into 0, an estimate of no work. Null or undefined
    // gives -1, while a real 0 stays 0.
    setEstimatedEffort(effort.isNull() || effort.isUndefined() ? -1 : effort.toInt());
    setGuidList(m_invoiceGuids, project.value(QLatin1String("invoices")), &ProjectOverviewBackend::invoiceGuidsChanged);
    setGuidList(m_invoicedByGuids, project.value(QLatin1String("invoicedBy")),
                &ProjectOverviewBackend::invoicedByGuidsChanged);
    setGuidList(m_offerGuids, project.value(QLatin1String("offers")), &ProjectOverviewBackend::offerGuidsChanged);
    setGuidList(m_offeredByGuids, project.value(QLatin1String("offeredBy")),
                &ProjectOverviewBackend::offeredByGuidsChanged);
    setStatusHistory(project.value(QLatin1String("statusHistory")).toArray());
    setBranch(project.value(QLatin1String("inBranch")).toObject());
}

void ProjectOverviewBackend::onGetEstimatedStartDate(const QJsonObject& event)
{
    m_estimatedStartDate->takeStoredDate(event);
}

void ProjectOverviewBackend::onGetDueDate(const QJsonObject& event)
{
    m_dueDate->takeStoredDate(event);
}

// ---- Saving ----

AsyncResult* ProjectOverviewBackend::save()
{
    // A second call during a running save gets the same result, so two saves never write over each
    // other.
    if (m_pendingSave && !m_pendingSave->isFinished())
        return m_pendingSave;
    auto* result = new AsyncResult(this);
    // The user's own mistake first: it is the one the view can show at its field.
    QString refusal = saveRefusal();
    if (refusal.isEmpty() && !session())
        refusal = QStringLiteral("session nullptr");
    else if (refusal.isEmpty() && m_loadedGuid.isEmpty())
        refusal = QStringLiteral("no project");
    if (!refusal.isEmpty()) {
        result->setError(refusal);
        result->setFinished();
        return result;
    }
    // Set only after the refusals, so a refused save is never the pending one and the next call
    // starts afresh.
    m_pendingSave = result;
    const QPointer<AsyncResult> pending(result);
    busyObject()->runWhenIdle([this, pending] {
        if (pending)
            runSave(pending);
    });
    return result;
}

void ProjectOverviewBackend::runSave(AsyncResult* result)
{
    // Shared by all stages through failStage() and finishSave(), so it has to be reset before the
    // first of them.
    m_saveFailed = false;
    // Bound to the result rather than to a client, this keeps the backend busy in the gaps between
    // the stages too.
    busyObject()->busyDuringObjectLifetime(result);
    connect(result, &AsyncResult::finished, this, [this, result] {
        if (m_pendingSave == result)
            m_pendingSave = nullptr;
        // Only a complete success clears the dirty state. After a partial failure the project
        // stays dirty, and the next save sends its properties again.
        if (result->isSuccess())
            m_dirtyObject->setToNotDirty();
    });
    if (!session()) {
        failStage(result, QStringLiteral("session nullptr"));
        finishSave(result);
        return;
    }
    saveTags(result);
}

void ProjectOverviewBackend::saveTags(AsyncResult* result)
{
    AsyncResult* tags = m_activeTags->save();
    connect(tags, &AsyncResult::finished, result, [this, result, tags] {
        // A failure of the tags is noted but does not stop the save: dates and properties are
        // still written, and the result finally reports the tag error.
        if (!tags->isSuccess())
            failStage(result, tags->error());
        saveDates(result);
    });
}

void ProjectOverviewBackend::saveDates(AsyncResult* result)
{
    auto* stage = new AsyncResult(this);
    // Connected before anything can finish the stage, since the two shortcuts below finish it at
    // once and the chain continues only from here. With the result as context, the chain ends if
    // the result is deleted.
    connect(stage, &AsyncResult::finished, result, [this, result, stage] {
        if (!stage->isSuccess())
            failStage(result, stage->error());
        saveProperties(result);
    });
    const bool start = m_estimatedStartDate->dirtyObject()->dirty();
    const bool due = m_dueDate->dirtyObject()->dirty();
    // No edited date means no request at all; the stage counts as successful and the properties
    // follow.
    if (!start && !due) {
        stage->setSuccess();
        stage->setFinished();
        return;
    }
    auto* client = session()->createClient<AppServer::ControllingClient>(OrvoSession::Main);
    if (!client) {
        stage->setError(ResponseText::Timeout);
        stage->setFinished();
        return;
    }
    busyObject()->busyDuringObjectLifetime(client);
    // The stage needs one confirmation for each date sent: 1 if only the due date was edited (0 +
    // 1), 2 for both. The count has to match the requests below.
    const std::function<void()> confirm = RequestOutcome::awaitConfirmations(client, stage, int(start) + int(due));
    connect(client, &AppServer::ControllingClient::sigEstimatedStartDateSet, stage, confirm);
    connect(client, &AppServer::ControllingClient::sigDueDateSet, stage, confirm);
    if (start) {
        client->setEstimatedStartDate(m_loadedGuid, m_estimatedStartDate->guid(), m_estimatedStartDate->dateTime(),
                                      m_estimatedStartDate->name());
    }
    if (due)
        client->setDueDate(m_loadedGuid, m_dueDate->guid(), m_dueDate->dateTime(), m_dueDate->name());
    client->setDone();
}

void ProjectOverviewBackend::saveProperties(AsyncResult* result)
{
    auto* stage = new AsyncResult(this);
    connect(stage, &AsyncResult::finished, result, [this, result, stage] {
        // Unlike the tags and dates, a failure here ends the save at once.
        if (!stage->isSuccess()) {
            // Without its values stored the project is not to be moved either.
            failStage(result, stage->error());
            finishSave(result);
            return;
        }
        saveAttachment(result);
    });
    auto* client = session()->createClient<AppServer::ProjectClient>(OrvoSession::Main);
    if (!client) {
        stage->setError(ResponseText::Timeout);
        stage->setFinished();
        return;
    }
    busyObject()->busyDuringObjectLifetime(client);
    const std::function<void()> confirm = RequestOutcome::awaitConfirmations(client, stage, 1);
    // The signal carries a guid that the confirmation does not need; the lambda drops it.
    connect(client, &AppServer::ProjectClient::sigSetProjectProperties, stage, [confirm](const QString&) { confirm(); });

    // Every save writes all of these, changed or not.
    QList<AppServer::EventData> properties{
        {QStringLiteral("name"), m_name},
        {QStringLiteral("responsibleUser"), m_responsibleUser->userGuid()},
        {QStringLiteral("annotation"), m_annotation},
        {QStringLiteral("privateObject"), m_privateObject},
        {QStringLiteral("color"), colorToHexString(m_color.rgba())},
        {QStringLiteral("estimatedDuration"), m_estimatedDuration},
        {QStringLiteral("estimatedEffort"), m_estimatedEffort},
        {QStringLiteral("subscribedUsers"), m_subscribedUsers.toVariantList()}};
    // None and, below, Unknown are no values to store. They are left out of the request instead of
    // being sent.
    if (m_status != ProjectSemantics::None)
        properties.append({QStringLiteral("status"), ProjectSemantics::instance()->valueFromStatus(m_status)});
    if (m_priority != ProjectSemantics::Unknown)
        properties.append({QStringLiteral("priority"), ProjectSemantics::instance()->valueFromPriority(m_priority)});
    client->setProjectProperties(m_loadedGuid, properties);
    client->setDone();
}

void ProjectOverviewBackend::saveAttachment(AsyncResult* result)
{
    // No parent chosen means no move: the save is complete with its properties. This is the usual
    // way out for a project that stays where it is.
    if (m_parentProjectGuid.isEmpty()) {
        finishSave(result);
        return;
    }
    auto* client = session()->createClient<AppServer::WbsClient>(OrvoSession::Main);
    if (!client) {
        failStage(result, ResponseText::Timeout);
        finishSave(result);
        return;
    }
    busyObject()->busyDuringObjectLifetime(client);
    auto* stage = new AsyncResult(this);
    const std::function<void()> confirm = RequestOutcome::awaitConfirmations(client, stage, 1);
    // The server answers a refused tree with OK and says why in German.
    connect(client, &AppServer::WbsClient::saveTreeResult, stage, [stage, confirm](const QJsonObject& errorInfo) {
        // Only an explicit true confirms; an answer without "success" reads as false and counts as
        // a refusal.
        if (errorInfo.value(QStringLiteral("success")).toBool()) {
            confirm();
            return;
        }
        const QString reason = errorInfo.value(QStringLiteral("reason")).toString();
        // The reason is passed on as text for the user. Without one the numeric ExecError takes
        // its place, so that the error is never empty.
        stage->setError(reason.isEmpty() ? QVariant(int(AppServer::DispatchResult::ExecError)) : QVariant(reason));
    });
    // Another parent can be chosen while the request runs. If "A" was sent and the field now holds
    // "B", the comparison below keeps "B" instead of wiping it.
    const QString sentParent = m_parentProjectGuid;
    connect(stage, &AsyncResult::finished, result, [this, result, stage, sentParent] {
        if (stage->isSuccess()) {
            // Attached: sending the same document again would pull the project back should
            // someone move it later. Still busy here, so forgetting it is no edit.
            if (m_parentProjectGuid == sentParent)
                setParentProjectGuid(QString());
        } else {
            failStage(result, stage->error());
        }
        finishSave(result);
    });
    client->saveTree(attachmentDocument());
    client->setDone();
}

QJsonObject ProjectOverviewBackend::attachmentDocument() const
{
    // The tree names only the parent and this one child. Parent "P", project "L" and branch "x"
    // give a root "P" whose children are [{add, "L", "x"}]. The branch goes by its name; its guid
    // is not sent.
    const QJsonObject child{{QStringLiteral("action"), QStringLiteral("add")},
                            {QStringLiteral("guid"), m_loadedGuid},
                            {QStringLiteral("branch"), m_branch.value(QStringLiteral("name")).toString()}};
    const QJsonObject root{
        {QStringLiteral("guid"), m_parentProjectGuid},
        {QStringLiteral("entityType"), EntitySemantics::stringFromEntityType(EntitySemantics::EntityProject)},
        {QStringLiteral("children"), QJsonArray{child}}};
    return {{QStringLiteral("metaInfo"), QJsonObject{{QStringLiteral("version"), 1}}},
            {QStringLiteral("rootNode"), root}};
}

void ProjectOverviewBackend::failStage(AsyncResult* result, const QVariant& error)
{
    // The first refusal names the save's failure; later ones add nothing the user can act on.
    if (m_saveFailed)
        return;
    m_saveFailed = true;
    // An invalid error or an empty text would leave the user without a message, so Timeout
    // replaces it. Numbers such as ExecError are no strings and pass unchanged.
    const bool worded = error.isValid() && !(error.type() == QVariant::String && error.toString().isEmpty());
    result->setError(worded ? error : QVariant(ResponseText::Timeout));
}

void ProjectOverviewBackend::finishSave(AsyncResult* result)
{
    // Success has to be set before finishing, because the handler connected in runSave() reads it
    // when the result finishes.
    if (!m_saveFailed)
        result->setSuccess();
    result->setFinished();
}

// ---- State ----

void ProjectOverviewBackend::clear()
{
    // The null guid makes this a new project again, which save() refuses until a project is
    // loaded.
    setLoadedGuid(QString());
    setStatus(ProjectSemantics::Open);
    setPriority(ProjectSemantics::Normal);
    setPrivateObject(false);
    setAnnotation(QString());
    setName(QString());
    setProjectId(0);
    setEstimatedDuration(0);
    setSubscription(false);
    setBranch(QJsonObject());
    setStatusHistory(QJsonArray());
    setLoggedInUsers();
    m_activeTags->clear();
    // Clearing a date may itself count as a change, so its dirty state is reset after its value.
    for (DateTimeEvent* event : {m_estimatedStartDate, m_dueDate}) {
        event->clear();
        event->dirtyObject()->clear();
    }
    // Has to stay last: the backend is usually idle here, so the setters above mark the project
    // dirty through modified().
    m_dirtyObject->clear();
}

void ProjectOverviewBackend::setLoggedInUsers()
{
    // A new project starts with the logged-in user as both creator and responsible user. Without a
    // session both are emptied, so no user of an earlier session remains.
    if (session()) {
        m_responsibleUser->setUserGuid(session()->loggedInUserGuid());
        m_creatorUser->setUserGuid(session()->loggedInUserGuid());
    } else {
        m_responsibleUser->clear();
        m_creatorUser->clear();
    }
}

void ProjectOverviewBackend::onSessionChanged()
{
    connect(session(), &OrvoSession::sigLoggedIn, this, &ProjectOverviewBackend::onLoggedIn);
    // A session that is already logged in may send no further signal, so its user is taken over
    // directly.
    if (session()->isLoggedIn())
        onLoggedIn();
}

void ProjectOverviewBackend::onLoggedIn()
{
    // Naming the logged-in user is no edit of the user's.
    const bool untouched = m_dirtyObject->untouched();
    const bool dirty = m_dirtyObject->dirty();
    setLoggedInUsers();
    m_dirtyObject->setDirty(dirty);
    m_dirtyObject->setUntouched(untouched);
}
