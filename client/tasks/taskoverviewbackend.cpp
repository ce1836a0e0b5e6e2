/*
 * Keeps one task as editable state for a form: it fetches the task from the server, notes whether
 * the user changed it, and writes it back. Loading and saving both queue on the busy object and
 * start once it is idle. Answers to a load run through the same setters as user edits, and
 * modified() tells the two apart by the busy state. A save is a chain in which each stage starts
 * from the finished signal of the one before: new project, tags, dates, properties, placement in
 * the project tree. The stages share m_saveFailed, and the chain ends in finishSave().
 */
#include "taskoverviewbackend.h"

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
#include "projects/openproject.h"
#include "projects/projectoverviewbackend.h"
#include "protocol/dispatchresult.h"
#include "protocol/eventdata.h"
#include "tags/activetagsbackend.h"
#include "tasks/taskclient.h"
#include "timetracking/controllingclient.h"
#include "users/userreference.h"
#include "wbs/wbsclient.h"

#include <QStringList>

#include <functional>

namespace {

// applyProperties() reads these same keys, and a key absent from the answer resets its field to a
// default. The two must change together; subscribedUsers, for one, is written back by every save,
// so losing it here would save an empty list.
const QStringList LoadedProperties{
    QStringLiteral("name"),          QStringLiteral("displayId"),         QStringLiteral("responsibleUser"),
    QStringLiteral("creator"),       QStringLiteral("creationDate"),      QStringLiteral("status"),
    QStringLiteral("priority"),      QStringLiteral("annotation"),        QStringLiteral("privateObject"),
    QStringLiteral("color"),         QStringLiteral("estimatedDuration"), QStringLiteral("parentProject"),
    QStringLiteral("startDate"),     QStringLiteral("finishDate"),        QStringLiteral("subscribed"),
    QStringLiteral("estimatedEffort"), QStringLiteral("invoices"),        QStringLiteral("invoicedBy"),
    QStringLiteral("offers"),        QStringLiteral("offeredBy"),         QStringLiteral("subscribedUsers"),
    QStringLiteral("inBranch"),      QStringLiteral("parent"),            QStringLiteral("active"),
    QStringLiteral("statusHistory")};

// The "guid" texts of an array of objects, in order.
QJsonArray guidsOf(const QJsonValue& objects)
{
    QJsonArray guids;
    // toArray() yields an empty array for a missing property, so the result is empty then. An
    // entry without a guid still adds an empty text, which keeps the positions equal to the
    // input's.
    for (const QJsonValue& object : objects.toArray())
        guids.append(object.toObject().value(QStringLiteral("guid")).toString());
    return guids;
}

} // namespace

TaskOverviewBackend::TaskOverviewBackend(QObject* parent)
    : SessionObject(parent)
    , m_activeTags(new ActiveTagsBackend(this))
    , m_dirtyObject(new DirtyObject(this))
    , m_responsibleUser(new UserReference)
    , m_creatorUser(new UserReference)
    , m_estimatedStartDate(new DateTimeEvent(this))
    , m_dueDate(new DateTimeEvent(this))
{
    busyObject()->setObjectName(QStringLiteral("TaskOverviewBackend"));
    // setAlpha keeps the colour invalid.
    m_color.setAlpha(0);
    // runLoad() starts the tag load without a result of its own and relies on this link to learn
    // through the busy state when it has ended.
    busyObject()->connectBusyObject(m_activeTags->busyObject());
    // The dates and tags keep their own dirty marks. The dates have no connection to modified(),
    // so this link is what makes an edited date count for the whole task.
    m_dirtyObject->connectDirtyObjects(
        {m_estimatedStartDate->dirtyObject(), m_dueDate->dirtyObject(), m_activeTags->dirtyObject()});

    // The loop needs signals of one common signature, as the list must deduce a single type.
    // Signals of values that a save does not write, such as activeChanged or statusHistoryChanged,
    // are left out, so a change there is no edit.
    for (auto signal : {&TaskOverviewBackend::taskIdChanged, &TaskOverviewBackend::nameChanged,
                        &TaskOverviewBackend::statusChanged, &TaskOverviewBackend::priorityChanged,
                        &TaskOverviewBackend::annotationChanged, &TaskOverviewBackend::privateObjectChanged,
                        &TaskOverviewBackend::colorChanged, &TaskOverviewBackend::estimatedDurationChanged,
                        &TaskOverviewBackend::projectGuidChanged, &TaskOverviewBackend::estimatedEffortChanged,
                        &TaskOverviewBackend::branchChanged, &TaskOverviewBackend::newProjectNameChanged})
        connect(this, signal, this, &TaskOverviewBackend::modified);
    connect(m_responsibleUser, &UserReference::userGuidChanged, this, &TaskOverviewBackend::modified);
    connect(m_creatorUser, &UserReference::userGuidChanged, this, &TaskOverviewBackend::modified);
    connect(m_activeTags, &ActiveTagsBackend::modified, this, &TaskOverviewBackend::modified);

    // Comes after the connections above: the setters it calls may reach modified(), and its last
    // step takes the resulting dirty mark back.
    clear();
}

TaskOverviewBackend::~TaskOverviewBackend()
{
    // Both were created without a QObject parent, so no parent deletes them.
    delete m_responsibleUser;
    delete m_creatorUser;
}

QString TaskOverviewBackend::creationDate() const
{
    return NativeUtils::instance()->prettyPrintTimestamp(m_creationDateTime);
}

QString TaskOverviewBackend::startDateTimeText() const
{
    // A task that has not started gives an empty text, and the formatter never sees an invalid
    // date. The value is already local time, converted in applyProperties().
    return m_startDateTime.isValid() ? NativeUtils::instance()->prettyPrintTimestamp(m_startDateTime) : QString();
}

QString TaskOverviewBackend::finishDateTimeText() const
{
    return m_finishDateTime.isValid() ? NativeUtils::instance()->prettyPrintTimestamp(m_finishDateTime) : QString();
}

// ---- Setters ----

void TaskOverviewBackend::setName(const QString& name)
{
    // The plain setters below share this guard: an equal value emits nothing, so writing a field's
    // own value back neither reaches modified() nor bounces between a binding and the backend.
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT nameChanged();
}

void TaskOverviewBackend::setTaskId(int taskId)
{
    if (taskId == m_taskId)
        return;
    m_taskId = taskId;
    Q_EMIT taskIdChanged();
}

void TaskOverviewBackend::setStatus(TaskSemantics::Status status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

void TaskOverviewBackend::setPriority(TaskSemantics::Priority priority)
{
    if (priority == m_priority)
        return;
    m_priority = priority;
    Q_EMIT priorityChanged();
}

void TaskOverviewBackend::setAnnotation(const QString& annotation)
{
    if (annotation == m_annotation)
        return;
    m_annotation = annotation;
    Q_EMIT annotationChanged();
}

void TaskOverviewBackend::setProjectGuid(const QString& guid)
{
    if (guid == m_projectGuid)
        return;
    m_projectGuid = guid;
    Q_EMIT projectGuidChanged();
}

void TaskOverviewBackend::setPrivateObject(bool privateObject)
{
    if (privateObject == m_privateObject)
        return;
    m_privateObject = privateObject;
    Q_EMIT privateObjectChanged();
}

void TaskOverviewBackend::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    Q_EMIT colorChanged();
}

void TaskOverviewBackend::setColorFromString(const QString& text)
{
    setColor(colorFromHexString(text));
}

QString TaskOverviewBackend::colorAsString() const
{
    // The same text form that saveProperties() sends for the color.
    return colorToHexString(m_color.rgba());
}

void TaskOverviewBackend::setEstimatedDuration(int seconds)
{
    // Negative durations are ignored, not clamped: with 3600 stored, setting -1 leaves 3600 and
    // emits nothing. Zero is accepted.
    if (seconds < 0 || seconds == m_estimatedDuration)
        return;
    m_estimatedDuration = seconds;
    Q_EMIT estimatedDurationChanged();
}

void TaskOverviewBackend::setSubscription(bool subscribed)
{
    if (subscribed == m_subscribed)
        return;
    m_subscribed = subscribed;
    Q_EMIT subscribedChanged();
}

void TaskOverviewBackend::setEstimatedEffort(int effort)
{
    // -1 means that no effort is estimated. It is therefore let through here, unlike a negative
    // duration, and both clear() and applyProperties() use it.
    if (effort == m_estimatedEffort)
        return;
    m_estimatedEffort = effort;
    Q_EMIT estimatedEffortChanged();
}

void TaskOverviewBackend::setBranch(const QJsonObject& branch)
{
    const QString guidKey = QStringLiteral("guid");
    const QString nameKey = QStringLiteral("name");
    const QString current = m_branch.value(guidKey).toString();
    // A branch given without a guid text is compared by its name alone. With guid "a" and name "X"
    // stored, a given {name: "X"} changes nothing and the stored guid survives, while {name: "Y"}
    // replaces the whole object, guid included.
    const QString given = branch.value(guidKey).isString() ? branch.value(guidKey).toString() : current;
    if (given == current && branch.value(nameKey).toString() == m_branch.value(nameKey).toString())
        return;
    m_branch = branch;
    Q_EMIT branchChanged();
}

void TaskOverviewBackend::setNewProjectName(const QString& name)
{
    if (name == m_newProjectName)
        return;
    m_newProjectName = name;
    Q_EMIT newProjectNameChanged();
}

void TaskOverviewBackend::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    Q_EMIT activeChanged();
}

void TaskOverviewBackend::setStartDateTime(const QDateTime& dateTime)
{
    // Validity is compared too, so that going from no date to a date, or back, counts as a change
    // even where the two values compare equal.
    if (dateTime == m_startDateTime && dateTime.isValid() == m_startDateTime.isValid())
        return;
    m_startDateTime = dateTime;
    Q_EMIT startDateTimeChanged();
}

void TaskOverviewBackend::setFinishDateTime(const QDateTime& dateTime)
{
    if (dateTime == m_finishDateTime && dateTime.isValid() == m_finishDateTime.isValid())
        return;
    m_finishDateTime = dateTime;
    Q_EMIT finishDateTimeChanged();
}

void TaskOverviewBackend::setInvoiceGuids(const QJsonArray& guids)
{
    // Arrays compare element by element, so the same guids in another order count as a change. The
    // same holds for the three guid lists that follow.
    if (guids == m_invoiceGuids)
        return;
    m_invoiceGuids = guids;
    Q_EMIT invoiceGuidsChanged();
}

void TaskOverviewBackend::setInvoicedByGuids(const QJsonArray& guids)
{
    if (guids == m_invoicedByGuids)
        return;
    m_invoicedByGuids = guids;
    Q_EMIT invoicedByGuidsChanged();
}

void TaskOverviewBackend::setOfferGuids(const QJsonArray& guids)
{
    if (guids == m_offerGuids)
        return;
    m_offerGuids = guids;
    Q_EMIT offerGuidsChanged();
}

void TaskOverviewBackend::setOfferedByGuids(const QJsonArray& guids)
{
    if (guids == m_offeredByGuids)
        return;
    m_offeredByGuids = guids;
    Q_EMIT offeredByGuidsChanged();
}

void TaskOverviewBackend::setStatusHistory(const QJsonArray& history)
{
    if (history == m_statusHistory)
        return;
    m_statusHistory = history;
    Q_EMIT statusHistoryChanged();
}

void TaskOverviewBackend::setLoadedGuid(const QString& guid)
{
    // QString counts null and empty as equal; here a null guid (a new task) and an empty one
    // differ.
    if (guid == m_loadedGuid && !(m_loadedGuid.isNull() && !guid.isNull()))
        return;
    m_loadedGuid = guid;
    // A null guid stands for a task not yet on the server and marks the form untouched; any other
    // guid, even an empty one, removes that mark.
    m_dirtyObject->setUntouched(m_loadedGuid.isNull());
    // The tags must know their owner before they are loaded or saved, so they follow every change
    // of the loaded guid.
    m_activeTags->setSrcObjGuid(m_loadedGuid);
    Q_EMIT loadedGuidChanged();
}

void TaskOverviewBackend::modified()
{
    // Clients keep the busy object busy while they live, so values set by their answers are not
    // taken for edits. The same applies to what a running save sets itself, such as the guid of a
    // newly created project.
    if (!busyObject()->isBusy())
        m_dirtyObject->setDirty(true);
}

// ---- Loading ----

AsyncResult* TaskOverviewBackend::load(const QString& guid)
{
    // While a load is running its result is handed back and the given guid is not looked at. A
    // load still waiting for idle is not shared, because m_pendingLoad is set only in runLoad().
    if (m_pendingLoad && !m_pendingLoad->isFinished())
        return m_pendingLoad;
    auto* result = new AsyncResult(this);
    if (!session()) {
        result->setError(QStringLiteral("session nullptr"));
        result->setFinished();
        return result;
    }
    // The result may be deleted while the load waits in the queue. The guarded pointer is then
    // null and the load is dropped without sending a request.
    const QPointer<AsyncResult> pending(result);
    busyObject()->runWhenIdle([this, pending, guid] {
        if (pending)
            runLoad(pending, guid);
    });
    return result;
}

void TaskOverviewBackend::runLoad(AsyncResult* result, const QString& guid)
{
    m_pendingLoad = result;
    connect(result, &AsyncResult::finished, this, [this, result] {
        // The slot is emptied only if it still holds this result, so a late finish cannot drop a
        // newer load.
        if (m_pendingLoad == result)
            m_pendingLoad = nullptr;
        // Runs for failed loads as well: the form counts as unedited after every load, and
        // listeners of loaded() have to look at the result to learn how it went.
        m_dirtyObject->clear();
        Q_EMIT loaded();
    });
    m_estimatedStartDate->dirtyObject()->clear();
    m_dueDate->dirtyObject()->clear();
    m_dirtyObject->clear();
    // Has to precede the requests below, since the two date requests and the tags work with
    // m_loadedGuid.
    setLoadedGuid(guid);

    if (auto* client = session()->createClient<AppServer::TaskClient>(OrvoSession::Main)) {
        // Holds the busy state until the client is gone, which keeps the closing idle step of this
        // method behind the client's answers.
        busyObject()->busyDuringObjectLifetime(client);
        // Failures are only noted in the result here. The closing step reads them through error()
        // and decides between success and failure for both clients together.
        RequestOutcome::recordFailures(client, result);
        connect(client, &AppServer::TaskClient::sigGetTaskProperties, this, &TaskOverviewBackend::onGetTaskProperties);
        client->getTaskProperties({guid}, LoadedProperties);
        client->setDone();
    }
    if (auto* client = session()->createClient<AppServer::ControllingClient>(OrvoSession::Main)) {
        busyObject()->busyDuringObjectLifetime(client);
        RequestOutcome::recordFailures(client, result);
        connect(client, &AppServer::ControllingClient::sigGetEstimatedStartDate, this,
                &TaskOverviewBackend::onGetEstimatedStartDate);
        connect(client, &AppServer::ControllingClient::sigGetDueDate, this, &TaskOverviewBackend::onGetDueDate);
        client->getEstimatedStartDate(m_loadedGuid);
        client->getDueDate(m_loadedGuid);
        client->setDone();
    }
    m_activeTags->load(guid);

    const QPointer<AsyncResult> pending(result);
    // Queued last, so it runs once the clients and the tags no longer keep the backend busy.
    busyObject()->runWhenIdle([pending] {
        if (!pending)
            return;
        // One failed request fails the whole load, yet the parts that did arrive stay applied: if
        // only the due date was refused, the name and status are already the new ones.
        if (!pending->error().isValid())
            pending->setSuccess();
        pending->setFinished();
    });
}

void TaskOverviewBackend::onGetTaskProperties(const QJsonArray& objects)
{
    // Only one guid was asked for, so the first object is the task. An empty answer leaves the
    // fields as they were.
    if (!objects.isEmpty())
        applyProperties(objects.first().toObject());
}

void TaskOverviewBackend::applyProperties(const QJsonObject& task)
{
    // A missing or wrongly typed value turns into Qt's JSON default, an empty text, 0 or false, so
    // values of the task shown before do not linger in the fields.
    setName(task.value(QStringLiteral("name")).toString());
    setTaskId(task.value(QStringLiteral("displayId")).toInt());
    m_responsibleUser->setUserGuid(task.value(QStringLiteral("responsibleUser")).toString());
    m_creatorUser->setUserGuid(task.value(QStringLiteral("creator")).toString());
    setAnnotation(task.value(QStringLiteral("annotation")).toString());
    // Kept in UTC, while the start and finish dates below are converted to local time.
    m_creationDateTime = utcDateTimeFromString(task.value(QStringLiteral("creationDate")).toString());
    Q_EMIT creationDateChanged();
    setStatus(TaskSemantics::instance()->statusFromValue(task.value(QStringLiteral("status")).toString()));
    setPriority(TaskSemantics::instance()->priorityFromValue(task.value(QStringLiteral("priority")).toString()));
    setPrivateObject(task.value(QStringLiteral("privateObject")).toBool());
    setColor(colorFromHexString(task.value(QStringLiteral("color")).toString()));
    setEstimatedDuration(task.value(QStringLiteral("estimatedDuration")).toInt());
    setProjectGuid(task.value(QStringLiteral("parentProject")).toString());
    setSubscription(task.value(QStringLiteral("subscribed")).toBool());
    // Not edited in this class; kept as received because saveProperties() writes the list back
    // with every save.
    m_subscribedUsers = task.value(QStringLiteral("subscribedUsers")).toArray();
    setStartDateTime(utcDateTimeFromString(task.value(QStringLiteral("startDate")).toString()).toLocalTime());
    setFinishDateTime(utcDateTimeFromString(task.value(QStringLiteral("finishDate")).toString()).toLocalTime());
    const QJsonValue effort = task.value(QStringLiteral("estimatedEffort"));
    // toInt() would turn a missing effort into 0, which is a real estimate. -1 keeps "none" apart
    // from "zero".
    setEstimatedEffort(effort.isNull() || effort.isUndefined() ? -1 : effort.toInt());
    setBranch(task.value(QStringLiteral("inBranch")).toObject());
    // The branch as the server knows it. savePlacement() compares against this copy to see whether
    // the user moved the task.
    m_loadedBranch = m_branch;
    m_newProjectName = QString();
    // The parent's type and guid later decide in savePlacement() whether, and under which root,
    // the task is placed.
    m_parent = task.value(QStringLiteral("parent")).toObject();
    setInvoiceGuids(guidsOf(task.value(QStringLiteral("invoices"))));
    setInvoicedByGuids(guidsOf(task.value(QStringLiteral("invoicedBy"))));
    setOfferGuids(guidsOf(task.value(QStringLiteral("offers"))));
    setOfferedByGuids(guidsOf(task.value(QStringLiteral("offeredBy"))));
    setActive(task.value(QStringLiteral("active")).toBool());
    setStatusHistory(task.value(QStringLiteral("statusHistory")).toArray());
}

void TaskOverviewBackend::onGetEstimatedStartDate(const QJsonObject& event)
{
    m_estimatedStartDate->takeStoredDate(event);
}

void TaskOverviewBackend::onGetDueDate(const QJsonObject& event)
{
    m_dueDate->takeStoredDate(event);
}

void TaskOverviewBackend::refresh()
{
    // Unsaved edits are overwritten by the server's values, as the load runs through the same
    // setters.
    load(m_loadedGuid);
}

// ---- Saving ----

AsyncResult* TaskOverviewBackend::save()
{
    if (m_pendingSave && !m_pendingSave->isFinished())
        return m_pendingSave;
    auto* result = new AsyncResult(this);
    if (!session()) {
        result->setError(QStringLiteral("session nullptr"));
        result->setFinished();
        return result;
    }
    // Trimming serves the test only: a name of blanks is refused before anything is queued or
    // sent, while " a " is accepted and sent with its blanks.
    if (m_name.trimmed().isEmpty()) {
        result->setError(tr("Die Aufgabe braucht einen Namen."));
        result->setFinished();
        return result;
    }
    const QPointer<AsyncResult> pending(result);
    busyObject()->runWhenIdle([this, pending] {
        if (pending)
            runSave(pending);
    });
    return result;
}

void TaskOverviewBackend::runSave(AsyncResult* result)
{
    m_pendingSave = result;
    // The stages only ever set this flag, so each save has to start by resetting it.
    m_saveFailed = false;
    // Keeps the backend busy between two stages too, when no client may be alive. A queued load
    // therefore cannot start in the middle of a save and replace fields that are still to be
    // written.
    busyObject()->busyDuringObjectLifetime(result);
    connect(result, &AsyncResult::finished, this, [this, result] {
        if (m_pendingSave == result)
            m_pendingSave = nullptr;
        // A failed save keeps the dirty marks, so the changed dates, which are sent only when
        // dirty, go out again with the next attempt.
        if (result->isSuccess())
            m_dirtyObject->setToNotDirty();
    });
    saveNewProject(result);
}

void TaskOverviewBackend::saveNewProject(AsyncResult* result)
{
    // A project that is already chosen wins over a typed name; a new one is created only when
    // there is a name and no guid.
    if (m_newProjectName.isEmpty() || !m_projectGuid.isEmpty()) {
        saveTags(result, m_projectGuid);
        return;
    }
    // Owned by the result, so the temporary project lives exactly as long as the save that needs
    // it.
    auto* project = new OpenProject(result);
    project->setSession(session());
    project->overviewBackend()->setName(m_newProjectName);
    AsyncResult* created = project->save();
    // The result is the receiver here and in the later stages, so if it is deleted the remaining
    // steps are not called.
    connect(created, &AsyncResult::finished, result, [this, result, project, created] {
        const QString guid = project->projectGuid();
        if (!guid.isEmpty()) {
            // The project exists from now on, so a retry after any failure places the task in
            // it instead of creating another one.
            setProjectGuid(guid);
            setNewProjectName(QString());
        }
        if (!created->isSuccess() || guid.isEmpty()) {
            // Without its project the task would land nowhere: nothing more is sent.
            failStage(result, created->error());
            finishSave(result);
            return;
        }
        saveTags(result, guid);
    });
}

void TaskOverviewBackend::saveTags(AsyncResult* result, const QString& targetProject)
{
    AsyncResult* tags = m_activeTags->save();
    connect(tags, &AsyncResult::finished, result, [this, result, tags, targetProject] {
        // Failed tags are recorded but do not stop the chain: dates and properties are still sent,
        // and the save as a whole reports failure.
        if (!tags->isSuccess())
            failStage(result, tags->error());
        saveDates(result, targetProject);
    });
}

void TaskOverviewBackend::saveDates(AsyncResult* result, const QString& targetProject)
{
    auto* stage = new AsyncResult(this);
    // Connected before any of the early exits below, which finish the stage on the spot and would
    // otherwise end the chain without a next step.
    connect(stage, &AsyncResult::finished, result, [this, result, stage, targetProject] {
        if (!stage->isSuccess())
            failStage(result, stage->error());
        saveProperties(result, targetProject);
    });
    const bool start = m_estimatedStartDate->dirtyObject()->dirty();
    const bool due = m_dueDate->dirtyObject()->dirty();
    // With no date changed the stage succeeds at once and no client is created.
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
    // One confirmation is expected per request sent: 1 if only the due date changed, 2 if both
    // did. The count has to match the calls below, or the stage would end too early or wait for an
    // answer that cannot come.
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

void TaskOverviewBackend::saveProperties(AsyncResult* result, const QString& targetProject)
{
    auto* stage = new AsyncResult(this);
    connect(stage, &AsyncResult::finished, result, [this, result, stage, targetProject] {
        // Unlike a failure of tags or dates, this one ends the chain, and the task is not moved in
        // the project tree.
        if (!stage->isSuccess()) {
            failStage(result, stage->error());
            finishSave(result);
            return;
        }
        savePlacement(result, targetProject);
    });
    auto* client = session()->createClient<AppServer::TaskClient>(OrvoSession::Main);
    if (!client) {
        stage->setError(ResponseText::Timeout);
        stage->setFinished();
        return;
    }
    busyObject()->busyDuringObjectLifetime(client);
    const std::function<void()> confirm = RequestOutcome::awaitConfirmations(client, stage, 1);
    // The signal carries a text that the confirmation has no use for, hence the wrapper.
    connect(client, &AppServer::TaskClient::sigSetTaskProperties, stage, [confirm](const QString&) { confirm(); });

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
    // An unset status or priority is left out of the request instead of being written as a value.
    if (m_status != TaskSemantics::None)
        properties.append({QStringLiteral("status"), TaskSemantics::valueFromStatus(m_status)});
    if (m_priority != TaskSemantics::Unknown)
        properties.append({QStringLiteral("priority"), TaskSemantics::valueFromPriority(m_priority)});
    // Project and branch are not among the properties; they are sent as a tree by savePlacement().
    client->setTaskProperties(m_loadedGuid, properties);
    client->setDone();
}

void TaskOverviewBackend::savePlacement(AsyncResult* result, const QString& targetProject)
{
    const EntitySemantics::EntityType parentType =
        EntitySemantics::entityTypeFromString(m_parent.value(QStringLiteral("type")).toString());
    // Type 0 is let through together with projects, so that a task without a typed parent can
    // still be put into one.
    if (parentType != EntitySemantics::EntityProject && parentType != EntitySemantics::EntityType(0)) {
        // Below another task: its place follows that task.
        finishSave(result);
        return;
    }
    const QString nameKey = QStringLiteral("name");
    const QString parentGuid = m_parent.value(QStringLiteral("guid")).toString();
    // Nothing is sent if the task stays where it was loaded. With parent "p1" and project "p1",
    // changing the branch from "A" to "B" still goes on. Names are compared because the document
    // names the branch by name, not by guid.
    if (m_newProjectName.isEmpty() && parentGuid == m_projectGuid
        && m_loadedBranch.value(nameKey).toString() == m_branch.value(nameKey).toString()) {
        finishSave(result);
        return;
    }
    const QJsonObject document = placementDocument(targetProject);
    if (document.value(QStringLiteral("rootNode")).toObject().value(QStringLiteral("guid")).toString().isEmpty()) {
        // Neither a project nor a former one: there is no tree to place the task in.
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
        // Only a reply with a true success flag confirms the stage; a missing flag reads as false
        // and counts as refused.
        if (errorInfo.value(QStringLiteral("success")).toBool()) {
            confirm();
            return;
        }
        const QString reason = errorInfo.value(QStringLiteral("reason")).toString();
        // An empty reason is replaced by an error code, so a refusal never arrives without an
        // error. The stage is not finished here; that stays with the helper awaiting the
        // confirmation.
        stage->setError(reason.isEmpty() ? QVariant(int(AppServer::DispatchResult::ExecError)) : QVariant(reason));
    });
    connect(stage, &AsyncResult::finished, result, [this, result, stage] {
        if (!stage->isSuccess())
            failStage(result, stage->error());
        finishSave(result);
    });
    client->saveTree(document);
    client->setDone();
}

QJsonObject TaskOverviewBackend::placementDocument(const QString& targetProject) const
{
    const QString parentGuid = m_parent.value(QStringLiteral("guid")).toString();
    QJsonObject child{{QStringLiteral("guid"), m_loadedGuid}};
    // Three cases: parent "p1" and project "p2" give root "p2" with "add"; parent "p1" and no
    // project give root "p1" with "remove"; neither gives an empty root guid, on which
    // savePlacement() stops before sending.
    if (parentGuid.isEmpty() || !m_projectGuid.isEmpty()) {
        child.insert(QStringLiteral("branch"), m_branch.value(QStringLiteral("name")).toString());
        child.insert(QStringLiteral("action"), QStringLiteral("add"));
    } else {
        // The task leaves its project.
        child.insert(QStringLiteral("action"), QStringLiteral("remove"));
    }
    const QJsonObject root{
        {QStringLiteral("guid"), targetProject.isEmpty() ? parentGuid : targetProject},
        {QStringLiteral("entityType"), EntitySemantics::stringFromEntityType(EntitySemantics::EntityProject)},
        {QStringLiteral("children"), QJsonArray{child}}};
    return {{QStringLiteral("metaInfo"), QJsonObject{{QStringLiteral("version"), 1}}},
            {QStringLiteral("rootNode"), root}};
}

void TaskOverviewBackend::failStage(AsyncResult* result, const QVariant& error)
{
    m_saveFailed = true;
    // An invalid value or an empty text says nothing to the user and becomes the timeout error,
    // while a numeric code or a worded text passes unchanged.
    const bool worded = error.isValid() && !(error.type() == QVariant::String && error.toString().isEmpty());
    result->setError(worded ? error : QVariant(ResponseText::Timeout));
}

void TaskOverviewBackend::finishSave(AsyncResult* result)
{
    // Success must be set before finishing, because the handler in runSave() reads isSuccess()
    // when finished arrives.
    if (!m_saveFailed)
        result->setSuccess();
    result->setFinished();
}

// ---- State ----

void TaskOverviewBackend::clear()
{
    if (!m_loadedGuid.isEmpty())
        setLoadedGuid(QString());
    setProjectGuid(QString());
    // From here on the fields get the defaults of a new task: open, normal priority, no effort
    // estimate, and the logged-in user as both creator and responsible.
    setStatus(TaskSemantics::Open);
    setPriority(TaskSemantics::Normal);
    setPrivateObject(false);
    setAnnotation(QString());
    setName(QString());
    setTaskId(0);
    setEstimatedDuration(0);
    setSubscription(false);
    setEstimatedEffort(-1);
    setBranch(QJsonObject());
    setNewProjectName(QString());
    setStatusHistory(QJsonArray());
    setLoggedInUsers();
    m_activeTags->clear();
    for (DateTimeEvent* event : {m_estimatedStartDate, m_dueDate}) {
        event->clear();
        // Comes after the event's own clear(), so that emptying the date is not left behind as an
        // edit that saveDates() would send.
        event->dirtyObject()->clear();
    }
    // Matches the emptied branch above, so a branch chosen later for the new task shows up as a
    // difference.
    m_loadedBranch = QJsonObject();
    // Has to stay last: the setters above emit signals that lead to modified() and may mark the
    // task dirty while the backend is idle.
    m_dirtyObject->clear();
}

void TaskOverviewBackend::setLoggedInUsers()
{
    // Without a session there is no user to name, so both references are emptied.
    if (session()) {
        m_responsibleUser->setUserGuid(session()->loggedInUserGuid());
        m_creatorUser->setUserGuid(session()->loggedInUserGuid());
    } else {
        m_responsibleUser->clear();
        m_creatorUser->clear();
    }
}

void TaskOverviewBackend::onSessionChanged()
{
    connect(session(), &OrvoSession::sigLoggedIn, this, &TaskOverviewBackend::onLoggedIn);
    // A session that is already logged in may not emit the signal again, so the handler is called
    // directly.
    if (session()->isLoggedIn())
        onLoggedIn();
}

void TaskOverviewBackend::onLoggedIn()
{
    // Naming the logged-in user is no edit of the user's.
    const bool dirty = m_dirtyObject->dirty();
    // Setting the users emits signals that lead to modified(), so both marks are read first and
    // put back afterwards. Untouched is restored last, whatever setDirty() may have done to it.
    const bool untouched = m_dirtyObject->untouched();
    setLoggedInUsers();
    m_dirtyObject->setDirty(dirty);
    m_dirtyObject->setUntouched(untouched);
}
