/*
 * Keeps the list of active tasks in step with the server by reloading it whole. Login, a change of
 * sort mode and matching push events end in load; its answer is ordered by sortedGuids and merged
 * into the existing rows, after which the guid index is rebuilt. Each refreshed row reports its
 * ancestors and root project back, and these sets decide which later link, tree and project pushes
 * cause another load. createTask chains project, task, activation and tracking, each step starting
 * when the previous one has succeeded.
 */
#include "activetaskslistbackend.h"

#include "actions/actionclient.h"
#include "files/filelistbackend.h"
#include "foundation/asyncresult.h"
#include "foundation/colortext.h"
#include "foundation/palette.h"
#include "foundation/datetimeutils.h"
#include "framework/requestoutcome.h"
#include "links/linkclient.h"
#include "links/linksbackend.h"
#include "projects/openproject.h"
#include "projects/projectoverviewbackend.h"
#include "projects/projectclient.h"
#include "protocol/eventdata.h"
#include "protocol/pushevent.h"
#include "session/abstractsettings.h"
#include "tasks/actionlistbackend.h"
#include "tags/activetagsbackend.h"
#include "tasks/opentask.h"
#include "tasks/taskoverviewbackend.h"
#include "session/taskstatuswrite.h"
#include "tasks/sectionedactivetasksfilter.h"
#include "tasks/taskclient.h"
#include "timetracking/timeeffortbackend.h"
#include "wbs/wbsclient.h"

#include <QDebug>
#include <QHash>
#include <QVector>

#include <algorithm>
#include <limits>
#include <memory>
#include <type_traits>

namespace {

const QString SettingsName = QStringLiteral("ActiveTasks");
const QString CollapsedKey = QStringLiteral("collapsed");

// Every status but deferred: closed tasks stay in the list until the user sets them inactive.
QStringList listedStatuses()
{
    // Serves both as the filter sent with the request and as the check on the answer in
    // sortedGuids, so the two cannot drift apart.
    QStringList values;
    for (TaskSemantics::Status status : {TaskSemantics::Open, TaskSemantics::InProgress, TaskSemantics::ForReview,
                                         TaskSemantics::Paused, TaskSemantics::Closed, TaskSemantics::Deprecated})
        values.append(TaskSemantics::valueFromStatus(status));
    return values;
}

QString pushId(const char* module, const char* function, const char* event)
{
    return AppServer::PushEvent::makeId(QLatin1String(module), QLatin1String(function), QLatin1String(event));
}

// The quick input as the failure lines print it: attachments by name only, never their bytes.
QString loggedProps(const QJsonObject& props)
{
    // Works on a copy, so the input itself keeps its attachments. The key is replaced only if it
    // was there; otherwise the line would show an empty list that was not in the input.
    QJsonObject logged = props;
    QJsonArray names;
    for (const QJsonValue& attachment : props.value(QStringLiteral("attachments")).toArray())
        names.append(attachment.toObject().value(QStringLiteral("name")).toString());
    if (props.contains(QStringLiteral("attachments")))
        logged.insert(QStringLiteral("attachments"), names);
    return QString::fromUtf8(QJsonDocument(logged).toJson(QJsonDocument::Compact));
}

// The first non-empty tag name of the quick input; empty when there is none.
QString trackingTag(const QJsonObject& props)
{
    for (const QJsonValue& tag : props.value(QStringLiteral("tags")).toArray()) {
        // An entry that is not a string reads as empty and is skipped, so an empty text followed
        // by "A" gives A.
        if (!tag.toString().isEmpty())
            return tag.toString();
    }
    return QString();
}

void failWith(AsyncResult* result, const AsyncResult* step)
{
    // The error is set before finishing, since a slot of finished may read it at once.
    result->setError(step->error());
    result->setFinished();
}

} // namespace

ActiveTasksListBackend::ActiveTasksListBackend(QObject* parent)
    : SessionObject(parent)
    , m_model(new GenericModel<ActiveTaskItem>(this))
    , m_sectioned(new SectionedActiveTasksFilter(this))
    , m_settings(new AbstractSettings(this))
{
    m_sectioned->setSourceModel(m_model);
    m_settings->setFilename(SettingsName);
    connect(m_settings, &AbstractSettings::loaded, this, &ActiveTasksListBackend::applyCollapsedDocument);
    connect(m_settings, &AbstractSettings::saved, this, &ActiveTasksListBackend::saved);
}

ActiveTasksListBackend::~ActiveTasksListBackend()
{
    releasePushClients();
}

QSortFilterProxyModel* ActiveTasksListBackend::sectionedModel() const
{
    return m_sectioned;
}

QString ActiveTasksListBackend::filter() const
{
    return m_sectioned->filterText();
}

void ActiveTasksListBackend::setSortByLastModified(bool on)
{
    if (on == m_sortByLastModified)
        return;
    m_sortByLastModified = on;
    load();
    Q_EMIT sortByLastModifiedChanged();
}

void ActiveTasksListBackend::setLoadTags(bool on)
{
    if (on == m_loadTags)
        return;
    // Copied into a row when makeTaskItem creates it; setting it starts no load and leaves
    // existing rows alone.
    m_loadTags = on;
    Q_EMIT loadTagsChanged();
}

void ActiveTasksListBackend::setLoadActions(bool on)
{
    if (on == m_loadActions)
        return;
    m_loadActions = on;
    Q_EMIT loadActionsChanged();
}

void ActiveTasksListBackend::setFilter(const QString& text)
{
    if (text == m_sectioned->filterText())
        return;
    m_sectioned->setFilterText(text);
    m_sectioned->invalidate();
    Q_EMIT filterChanged();
}

bool ActiveTasksListBackend::isTaskActive(const QString& taskGuid) const
{
    return findActiveTask(taskGuid) != nullptr;
}

ActiveTaskItem* ActiveTasksListBackend::findActiveTask(const QString& taskGuid) const
{
    // A guid without a row gives null. The index is rebuilt with each list answer, so a task just
    // activated is found only after its reload.
    return m_itemsByGuid.value(taskGuid).data();
}

int ActiveTasksListBackend::indexOfActiveTask(ActiveTaskItem* item) const
{
    return item ? m_model->items().indexOf(item) : -1;
}

QJsonArray ActiveTasksListBackend::sectionedTaskGuids() const
{
    QJsonArray guids;
    for (int row = 0; row < m_sectioned->rowCount(); ++row) {
        if (const ActiveTaskItem* item = m_sectioned->item(row))
            guids.append(item->guid());
    }
    return guids;
}

void ActiveTasksListBackend::onSessionChanged()
{
    connect(session(), &OrvoSession::sigLoggedIn, this, &ActiveTasksListBackend::onLoggedIn);
    // A session that is already logged in will not send the signal for that login again, so its
    // work is done here.
    if (session()->isLoggedIn())
        onLoggedIn();
}

void ActiveTasksListBackend::onLoggedIn()
{
    // Rows of an earlier login go first. Listening starts before the list is requested, so a
    // change made in the meantime leads to another load instead of being lost.
    resetRows();
    subscribePushEvents();
    load();
}

void ActiveTasksListBackend::resetRows()
{
    // m_collapsedGuids stays, so rows built by the next load come back collapsed as before.
    m_itemsByGuid.clear();
    m_model->clear();
    m_watchedGuids.clear();
    m_rootProjectGuids.clear();
}

void ActiveTasksListBackend::clear()
{
    resetRows();
    if (session() && session()->isLoggedIn())
        load();
}

AsyncResult* ActiveTasksListBackend::load()
{
    auto* result = new AsyncResult(this);
    auto* client = session() ? session()->createClient<AppServer::TaskClient>(OrvoSession::Main) : nullptr;
    if (!client) {
        result->setFinished();
        return result;
    }
    busyObject()->busyDuringObjectLifetime(client);
    // Both sets are filled again by the signals of each row that the answer refreshes; clearing
    // them drops the ancestors and projects of tasks no longer listed.
    m_watchedGuids.clear();
    m_rootProjectGuids.clear();
    // The result succeeds only after onTaskList has applied the rows, so whoever waits for it can
    // look tasks up.
    connect(client, &AppServer::TaskClient::sigTaskList, this,
            [this, result](const QJsonArray& objects) { onTaskList(objects, result); });
    RequestOutcome::failOnRefusal(client, result);

    AppServer::TaskClient::TaskListFilterParameters filter;
    filter.mode = AppServer::TaskClient::Active;
    filter.statusFilter = listedStatuses();
    filter.offsetPosition = 0;
    filter.offsetCount = 0;
    filter.sortRole = m_sortByLastModified ? QStringLiteral("lastModifiedTime") : QString();
    filter.sortAscending = false;
    filter.properties = ActiveTaskItem::propertyNames();
    filter.requireWriteable = false;
    client->listTasks(&filter);
    client->setDone();
    return result;
}

// Returns the row order and fills byGuid with the same tasks. Sorting by time puts the project
// with the newest task first: P with times 100 and 300 and Q with 200 gives P 300, P 100, Q 200.
// Otherwise rows are grouped by project name.
QStringList ActiveTasksListBackend::sortedGuids(const QJsonArray& objects, QHash<QString, QJsonObject>* byGuid) const
{
    static const QStringList listed = listedStatuses();
    struct Row
    {
        QString guid;
        QString rootName;
        qint64 time;
    };
    QVector<Row> rows;
    QHash<QString, qint64> groupTime;
    for (const QJsonValue& value : objects) {
        const QJsonObject object = value.toObject();
        if (!listed.contains(object.value(QStringLiteral("status")).toString()))
            continue;
        Row row;
        row.guid = object.value(QStringLiteral("guid")).toString();
        row.rootName = object.value(QStringLiteral("rootProjectName")).toString();
        // Tasks outside every project always lead the list.
        row.time = row.rootName.isEmpty()
                       ? std::numeric_limits<qint64>::max()
                       : utcDateTimeFromString(object.value(QStringLiteral("lastModifiedTimePrivate")).toString())
                             .toSecsSinceEpoch();
        byGuid->insert(row.guid, object);
        rows.append(row);
        if (m_sortByLastModified) {
            auto group = groupTime.find(row.rootName);
            if (group == groupTime.end())
                groupTime.insert(row.rootName, row.time);
            else
                *group = std::max(*group, row.time);
        }
    }

    if (m_sortByLastModified) {
        // Comparing the projects' times first lets older tasks of a project follow its newest one
        // even when another project's task lies between them in time.
        std::stable_sort(rows.begin(), rows.end(), [&groupTime](const Row& l, const Row& r) {
            const qint64 lg = groupTime.value(l.rootName, 0);
            const qint64 rg = groupTime.value(r.rootName, 0);
            if (lg != rg)
                return lg > rg;
            return l.time > r.time;
        });
    } else {
        // Stable sorting keeps the server's order within a project. An empty name compares less
        // than any other, so tasks without a project lead here too.
        std::stable_sort(rows.begin(), rows.end(), [](const Row& l, const Row& r) { return l.rootName < r.rootName; });
    }
    QStringList guids;
    guids.reserve(rows.size());
    for (const Row& row : qAsConst(rows))
        guids.append(row.guid);
    return guids;
}

QSet<QString> ActiveTasksListBackend::visibleGuids() const
{
    QSet<QString> guids;
    for (int row = 0; row < m_sectioned->rowCount(); ++row) {
        if (const ActiveTaskItem* item = m_sectioned->item(row))
            guids.insert(item->guid());
    }
    return guids;
}

void ActiveTasksListBackend::onTaskList(const QJsonArray& objects, AsyncResult* reply)
{
    QHash<QString, QJsonObject> byGuid;
    const QStringList guids = sortedGuids(objects, &byGuid);
    // Taken before the merge, as the comparison below needs to know which tasks were shown until
    // now.
    const QSet<QString> visibleBefore = visibleGuids();

    // Properties are applied before tags, checklist and efforts are requested; the ancestry and
    // root project signals this causes fill the sets that load has cleared.
    m_model->syncByKey(
        guids, byGuid,
        [](ActiveTaskItem* item, const QJsonObject& object) {
            item->refreshPropertiesFromObject(object);
            item->loadReferencedContent();
        },
        [this](const QString& guid) { return makeTaskItem(guid); });

    // Rebuilt from the model so that removed rows drop out, and before refreshDone, whose slots
    // may look up tasks.
    m_itemsByGuid.clear();
    for (ActiveTaskItem* item : m_model->items())
        m_itemsByGuid.insert(item->guid(), item);
    Q_EMIT refreshDone();

    // Counts visible rows that were not visible before. A single new row is announced with its row
    // in the sectioned model; with two or more, or when the filter hides the new task, nothing is
    // sent.
    int newRow = -1;
    int newRows = 0;
    for (int row = 0; row < m_sectioned->rowCount(); ++row) {
        const ActiveTaskItem* item = m_sectioned->item(row);
        if (item && !visibleBefore.contains(item->guid())) {
            newRow = row;
            ++newRows;
        }
    }
    if (newRows == 1) {
        // Waits until the new row's own loading is over too, since its busy object is connected to
        // this one.
        busyObject()->runWhenIdle([this, newRow] { Q_EMIT newSingleItemAtIndex(newRow); });
    }

    if (reply) {
        // Comes last, since activateNewTask looks up its row as soon as the chain of results
        // finishes.
        reply->setSuccess();
        reply->setFinished();
    }
}

ActiveTaskItem* ActiveTasksListBackend::makeTaskItem(const QString& guid)
{
    auto* item = new ActiveTaskItem(this);
    busyObject()->connectBusyObject(item->busyObject());
    // Signals are connected before the row is refreshed, because this backend needs the ancestry
    // and root project reported then.
    connect(item, &ActiveTaskItem::statusChanged, this,
            [this, item] { Q_EMIT statusChanged(item->guid(), item->status()); });
    connect(item, &ActiveTaskItem::ancestryChanged, this, &ActiveTasksListBackend::onAncestryChanged);
    connect(item, &ActiveTaskItem::rootProjectGuidChanged, this, [this, item] {
        if (!item->rootProjectGuid().isEmpty())
            m_rootProjectGuids.insert(item->rootProjectGuid());
    });
    item->setSession(session());
    item->setGuid(guid);
    item->setLoadActions(m_loadActions);
    item->setLoadTags(m_loadTags);

    TimeEffortBackend* efforts = item->timeEfforts();
    connect(efforts, &TimeEffortBackend::activeChanged, this, [this, item, efforts] {
        Q_EMIT timeTrackingActiveChanged(item->guid(), efforts->active(), efforts->activeContextGuid(),
                                         efforts->activeEffortGuid());
        // In project-name order a start or stop of tracking moves no row, so only the time order
        // asks for a reload.
        if (m_sortByLastModified)
            load();
    });
    // Restored before collapsedChanged is connected, so restoring does not write the settings.
    if (m_collapsedGuids.contains(guid))
        item->setCollapsed(true);
    connect(item, &ActiveTaskItem::collapsedChanged, this, &ActiveTasksListBackend::onTaskCollapsedUpdated);
    connect(item, &ActiveTaskItem::requestTimeTrackingStop, this,
            [this, item](bool wantClose) { Q_EMIT requestTimeTrackingStop(item, wantClose); });
    return item;
}

void ActiveTasksListBackend::onAncestryChanged(const QString& guid, const QStringList& oldParents,
                                               const QStringList& newParents)
{
    // Old ancestors go out before new ones come in, so one in both lists stays: A, B changed to B,
    // C leaves B and C. The task itself is watched as well, for links of its own.
    for (const QString& parent : oldParents)
        m_watchedGuids.remove(parent);
    for (const QString& parent : newParents)
        m_watchedGuids.insert(parent);
    m_watchedGuids.insert(guid);
}

void ActiveTasksListBackend::applyCollapsedDocument(const QJsonDocument& document)
{
    // The set is complete before a row is touched. onTaskCollapsedUpdated then finds row and set
    // in agreement and does not save what was just read.
    m_collapsedGuids.clear();
    for (const QJsonValue& value : document.object().value(CollapsedKey).toArray())
        m_collapsedGuids.insert(value.toString());
    for (ActiveTaskItem* item : m_model->items())
        item->setCollapsed(m_collapsedGuids.contains(item->guid()));
    Q_EMIT loaded();
}

void ActiveTasksListBackend::onTaskCollapsedUpdated()
{
    auto* item = qobject_cast<ActiveTaskItem*>(sender());
    if (!item)
        return;
    const QString guid = item->guid();
    if (item->collapsed() && !m_collapsedGuids.contains(guid)) {
        m_collapsedGuids.insert(guid);
        saveCollapsedGuids();
    } else if (!item->collapsed() && m_collapsedGuids.contains(guid)) {
        m_collapsedGuids.remove(guid);
        saveCollapsedGuids();
    }
}

void ActiveTasksListBackend::saveCollapsedGuids()
{
    // Guids without a row stay in m_collapsedGuids but are not written, so the stored list does
    // not grow with tasks that have left.
    QJsonArray listed;
    for (const ActiveTaskItem* item : m_model->items()) {
        if (m_collapsedGuids.contains(item->guid()))
            listed.append(item->guid());
    }
    m_settings->setPropertyValues(QJsonObject{{CollapsedKey, listed}});
    m_settings->save();
}

AsyncResult* ActiveTasksListBackend::setTaskActive(const QString& taskGuid, bool activeState)
{
    auto* result = new AsyncResult(this);
    auto* client = session() ? session()->createClient<AppServer::TaskClient>(OrvoSession::Main) : nullptr;
    if (!client) {
        result->setFinished();
        return result;
    }
    busyObject()->busyDuringObjectLifetime(client);
    if (!activeState) {
        // A task set inactive is taken out of the set first, so the save leaves it out although
        // its row may still be in the model.
        m_collapsedGuids.remove(taskGuid);
        saveCollapsedGuids();
    }
    // The push of the change reloads the list as well; this load of its own makes sure the
    // result ends with an applied answer even when that push is lost.
    auto confirmed = std::make_shared<bool>(false);
    // Confirmation alone does not finish the result; the reload does. Callers may therefore look
    // for the task's row once it has succeeded.
    connect(client, &AppServer::TaskClient::sigSetActiveState, result, [this, result, confirmed] {
        *confirmed = true;
        AsyncResult* reload = load();
        connect(reload, &AsyncResult::finished, result, [result, reload] {
            if (reload->isSuccess())
                result->setSuccess();
            result->setFinished();
        });
    });
    RequestOutcome::failOnRefusal(client, result, false);
    // Ends the result when the client goes without a confirmation. After one, the client can go
    // while the reload is still running, so the shared flag keeps this slot from finishing the
    // result early.
    connect(client, &QObject::destroyed, result, [result, confirmed] {
        if (!*confirmed)
            result->setFinished();
    });
    client->setTaskActive(taskGuid, activeState);
    client->setDone();
    return result;
}

AsyncResult* ActiveTasksListBackend::createTask(const QJsonObject& props)
{
    auto* result = new AsyncResult(this);
    // The result spans the whole chain, so the backend stays busy between the steps and not just
    // during single requests.
    busyObject()->busyDuringObjectLifetime(result);
    if (!session() || !session()->hasAccess(AccessRightsSemantics::WriteTask)) {
        result->setError(QStringLiteral("Access denied"));
        result->setFinished();
        return result;
    }
    const QString projectGuid = props.value(QStringLiteral("projectGuid")).toString();
    const QString projectName = props.value(QStringLiteral("projectName")).toString();
    // A given guid wins over a name, and with neither the task is created without a project. Only
    // a name on its own leads to a new project, which must be saved first to have a guid.
    if (!projectGuid.isEmpty() || projectName.isEmpty()) {
        createTaskInProject(result, props, projectGuid);
        return result;
    }
    auto* project = new OpenProject(result);
    project->setSession(session());
    project->overviewBackend()->setName(projectName);
    AsyncResult* saved = project->save();
    // A task without the project the user named would land where nobody looks for it.
    connect(saved, &AsyncResult::finished, result, [this, result, saved, project, props] {
        if (!saved->isSuccess()) {
            qDebug() << "FAIL replySaveProject" << loggedProps(props);
            failWith(result, saved);
            return;
        }
        createTaskInProject(result, props, project->projectGuid());
    });
    return result;
}

void ActiveTasksListBackend::createTaskInProject(AsyncResult* result, const QJsonObject& props,
                                                 const QString& projectGuid)
{
    auto* editor = new OpenTask(result);
    editor->setSession(session());
    TaskOverviewBackend* overview = editor->overviewBackend();
    overview->setName(props.value(QStringLiteral("name")).toString());
    overview->setProjectGuid(projectGuid);
    // The editor's save places the task in its project, under this branch; without a project
    // there is no tree, and nothing is placed.
    overview->setBranch(QJsonObject{
        {QStringLiteral("name"), props.value(QStringLiteral("branch")).toObject().value(QStringLiteral("name"))}});
    overview->setColor(props.contains(QStringLiteral("color"))
                           ? colorFromHexString(props.value(QStringLiteral("color")).toString())
                           : Palette::instance()->color(Palette::Blue, Palette::Shade500));
    for (const QJsonValue& tag : props.value(QStringLiteral("tags")).toArray())
        overview->activeTags()->addTag(tag.toString());

    // The server tests a link only from a stored object, and the task does not exist yet; a
    // subscription is no chain that could close a circle, so the users go in as pending rows.
    for (const QJsonValue& user : props.value(QStringLiteral("users")).toArray())
        editor->subscribedUsers()->uncheckedAddLink(user.toString(), true);

    // A file that cannot be attached stops the task before anything of it is sent.
    const QString refusal = addAttachments(editor->filesBackend(), props.value(QStringLiteral("attachments")).toArray());
    // An empty text means that no attachment was refused; otherwise the result ends here and
    // saveNewTask is not reached.
    if (!refusal.isEmpty()) {
        qDebug() << "FAIL attachments" << loggedProps(props);
        result->setError(refusal);
        result->setFinished();
        return;
    }
    saveNewTask(result, editor, props);
}

// Returns the text for the user at the first attachment that fails, or an empty string. Inline
// ones are added during the first loop and files from URLs after it, so an inline failure is
// reported first whatever the order. Other types are passed over.
QString ActiveTasksListBackend::addAttachments(FileListBackend* files, const QJsonArray& attachments)
{
    QList<QUrl> urls;
    for (const QJsonValue& value : attachments) {
        const QJsonObject attachment = value.toObject();
        const QString type = attachment.value(QStringLiteral("type")).toString();
        const QString name = attachment.value(QStringLiteral("name")).toString();
        if (type == QLatin1String("inline")) {
            if (!files->addFile(name, attachment.value(QStringLiteral("content")).toString()))
                return tr("Der Anhang „%1“ kann nicht gespeichert werden.").arg(name);
        } else if (type == QLatin1String("url")) {
            urls.append(QUrl::fromUserInput(attachment.value(QStringLiteral("content")).toString()));
        }
    }
    // Added one by one, so that the file that cannot be read is the one named.
    for (const QUrl& url : qAsConst(urls)) {
        // A remote address fails at isLocalFile, before a read is tried, and gives the same
        // message.
        if (!url.isLocalFile() || !files->addFile(url.toLocalFile()))
            return tr("Die Datei „%1“ kann nicht gelesen werden.").arg(url.toDisplayString(QUrl::PreferLocalFile));
    }
    return QString();
}

void ActiveTasksListBackend::saveNewTask(AsyncResult* result, OpenTask* editor, const QJsonObject& props)
{
    AsyncResult* saved = editor->save();
    connect(saved, &AsyncResult::finished, result, [this, result, saved, editor, props] {
        if (!saved->isSuccess()) {
            qDebug() << "FAIL replySave" << loggedProps(props);
            failWith(result, saved);
            return;
        }
        // The guid is taken from the editor only now, after the save has succeeded.
        activateNewTask(result, editor->taskGuid(), props);
    });
}

void ActiveTasksListBackend::activateNewTask(AsyncResult* result, const QString& taskGuid, const QJsonObject& props)
{
    // The task is stored by now; a failure from here on is reported but does not remove it.
    AsyncResult* activated = setTaskActive(taskGuid, true);
    connect(activated, &AsyncResult::finished, result, [this, result, activated, taskGuid, props] {
        if (!activated->isSuccess()) {
            qDebug() << "FAIL replySetActive" << loggedProps(props);
            failWith(result, activated);
            return;
        }
        ActiveTaskItem* item = findActiveTask(taskGuid);
        // Activation can succeed without a row, for instance when the task's status is not a
        // listed one. The result then ends without success and without an error text.
        if (!item) {
            qDebug() << "FAIL No active task with guid" << taskGuid << loggedProps(props);
            result->setFinished();
            return;
        }
        AsyncResult* tracked = item->timeEfforts()->toggle(QString(), trackingTag(props));
        connect(tracked, &AsyncResult::finished, result, [result, tracked] {
            if (tracked->isSuccess())
                result->setSuccess();
            else
                result->setError(tracked->error());
            result->setFinished();
        });
    });
}

AsyncResult* ActiveTasksListBackend::setTaskStatus(const QString& taskGuid, TaskSemantics::Status statusValue)
{
    return TaskStatusWrite::send(this, taskGuid, statusValue);
}

void ActiveTasksListBackend::subscribePushEvents()
{
    if (!session())
        return;
    // Lets old listeners go first, so a second login does not deliver each push twice.
    releasePushClients();
    // Takes the client's type from the member passed in. The members are filled all or not at all:
    // the first client that cannot be created releases those before it.
    const auto make = [this](auto& pointer) {
        using Client = std::remove_pointer_t<decltype(pointer.data())>;
        pointer = session()->createClient<Client>(OrvoSession::Main);
        return !pointer.isNull();
    };

    if (!make(m_taskPushes)) {
        releasePushClients();
        return;
    }
    // These clients get no setDone here, as they have to stay open for pushes; releasePushClients
    // does that.
    m_taskPushes->listenToPushEvent(pushId("TaskServer", "TaskSetActive", "ActiveStateChanged"));
    m_taskPushes->listenToPushEvent(pushId("TaskServer", "TaskSetProperties", "TaskModified"));
    connect(m_taskPushes.data(), &AppServer::TaskClient::sigPushTaskActiveStateChanged, this,
            &ActiveTasksListBackend::onPushTaskactiveStateChanged);
    connect(m_taskPushes.data(), &AppServer::TaskClient::sigPushTaskModified, this,
            &ActiveTasksListBackend::onPushTaskModified);

    if (!make(m_actionPushes)) {
        releasePushClients();
        return;
    }
    m_actionPushes->listenToPushEvent(pushId("ActionServer", "ActionSetProperties", "ActionModified"));
    connect(m_actionPushes.data(), &AppServer::ActionClient::sigPushActionModified, this,
            &ActiveTasksListBackend::onPushActionModified);

    if (!make(m_linkPushes)) {
        releasePushClients();
        return;
    }
    m_linkPushes->listenToPushEvent(pushId("LinkServer", "LinkAdd", "LinkAdded"));
    m_linkPushes->listenToPushEvent(pushId("LinkServer", "LinkRemove", "LinkRemoved"));
    connect(m_linkPushes.data(), &AppServer::LinkClient::sigPushLinksAdded, this,
            &ActiveTasksListBackend::onLinksChanged);
    connect(m_linkPushes.data(), &AppServer::LinkClient::sigPushLinksRemoved, this,
            &ActiveTasksListBackend::onLinksChanged);

    if (!make(m_wbsPushes)) {
        releasePushClients();
        return;
    }
    m_wbsPushes->listenToPushEvent(pushId("WbsServer", "WbsSaveTree", "WbsSaved"));
    connect(m_wbsPushes.data(), &AppServer::WbsClient::pushWbsSaved, this, &ActiveTasksListBackend::onWbsSaved);

    if (!make(m_projectPushes)) {
        releasePushClients();
        return;
    }
    m_projectPushes->listenToPushEvent(pushId("ProjectServer", "ProjectSetProperties", "ProjectModified"));
    connect(m_projectPushes.data(), &AppServer::ProjectClient::sigPushProjectModified, this,
            &ActiveTasksListBackend::onPushProjectModified);
}

void ActiveTasksListBackend::releasePushClients()
{
    const auto release = [](auto& pointer) {
        // The pointer is empty when the client was not created or is already gone; resetting it
        // makes a second call do nothing.
        if (pointer)
            pointer->setDone();
        pointer = nullptr;
    };
    release(m_taskPushes);
    release(m_actionPushes);
    release(m_linkPushes);
    release(m_wbsPushes);
    release(m_projectPushes);
}

void ActiveTasksListBackend::onPushTaskactiveStateChanged(const QString& taskGuid, bool activeState)
{
    // Loads without looking the task up, since one that was just activated has no row yet. The
    // signal waits for idle, so its receivers see the list after the reload.
    load();
    busyObject()->runWhenIdle([this, taskGuid, activeState] { Q_EMIT activeChanged(taskGuid, activeState); });
}

void ActiveTasksListBackend::onPushTaskModified(const QString& taskGuid, const QString&)
{
    // A task without a row needs no reload, but its change is still passed on.
    if (findActiveTask(taskGuid))
        load();
    Q_EMIT taskModified(taskGuid);
}

void ActiveTasksListBackend::onPushProjectModified(const QString& projectGuid, const QString&)
{
    // Rows carry and sort by the root project's name, so only a change of such a project matters.
    if (m_rootProjectGuids.contains(projectGuid))
        load();
}

void ActiveTasksListBackend::onPushActionModified(const QString& guid, const QString&, const QString& parentObjGuid)
{
    if (ActiveTaskItem* item = findActiveTask(parentObjGuid))
        item->actionList()->reloadSingleAction(guid);
}

void ActiveTasksListBackend::onLinksChanged(const QString& src, const QStringList& changes, const QString&)
{
    // Either end of the link counts: the source or one of the changed guids. Ancestors are in the
    // set too, so a link change higher up is noticed.
    bool watched = m_watchedGuids.contains(src);
    for (const QString& guid : changes)
        watched = watched || m_watchedGuids.contains(guid);
    if (watched)
        load();
}

void ActiveTasksListBackend::onWbsSaved(const QJsonObject& wbsTree, const QString&)
{
    // Tests against the same watched set, so a saved tree matters when it touches a listed task or
    // one of its ancestors.
    if (AppServer::WbsClient::savedTreeAffectedGuids(wbsTree, m_watchedGuids))
        load();
}
