#include "tasklistbackend.h"

#include "foundation/asyncresult.h"
#include "protocol/dispatchresult.h"
#include "protocol/pushevent.h"
#include "tasks/inactivetasksfilter.h"
#include "tasks/taskclient.h"
#include "tasks/taskfinderconfig.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QVector>

#include <memory>

namespace {

constexpr int ClassicPage = 100;
constexpr int RelevantPage = 1000;

// The option defaults and the options a finder of each mode allows.
constexpr int InitialDefaultOptions = TaskFinderConfig::TasksFromAllUsers | TaskFinderConfig::IgnoreProjectState
                                      | TaskFinderConfig::IgnoreBlocked | TaskFinderConfig::IgnoreStartDate;
constexpr int RelevantDefaultOptions =
    TaskFinderConfig::IgnoreProjectState | TaskFinderConfig::IgnoreBlocked | TaskFinderConfig::IgnoreStartDate;
constexpr int RelevantOptionsMask = InitialDefaultOptions | TaskFinderConfig::FindOnlyTop;
constexpr int OtherDefaultOptions = TaskFinderConfig::TasksFromAllUsers;
constexpr int OtherOptionsMask = TaskFinderConfig::TasksFromAllUsers | TaskFinderConfig::FindOnlyTop;

// The order in which the statuses travel.
const TaskSemantics::Status StatusOrder[] = {TaskSemantics::Open,   TaskSemantics::InProgress, TaskSemantics::ForReview,
                                             TaskSemantics::Paused, TaskSemantics::Closed,     TaskSemantics::Deferred,
                                             TaskSemantics::Deprecated};

QStringList statusValues(int mask)
{
    QStringList values;
    for (const TaskSemantics::Status status : StatusOrder) {
        if (mask & status)
            values << TaskSemantics::valueFromStatus(status);
    }
    return values;
}

// The non-empty guids of a page in order, each once.
QStringList pageGuids(const QJsonArray& objects)
{
    QStringList guids;
    QSet<QString> seen;
    for (const QJsonValue& value : objects) {
        const QString guid = value.toObject().value(QStringLiteral("guid")).toString();
        if (!guid.isEmpty() && !seen.contains(guid)) {
            seen.insert(guid);
            guids << guid;
        }
    }
    return guids;
}

} // namespace

TaskListBackend::TaskListBackend(QObject* parent)
    : SessionObject(parent)
    , m_model(new GenericModel<TaskListDataItem>(this))
    , m_inactiveTasks(new InactiveTasksFilter(this))
    , m_config(new TaskFinderConfig(this))
{
    m_inactiveTasks->setSourceModel(m_model);
    busyObject()->connectBusyObject(m_config->busyObject());
    connect(this, &TaskListBackend::modeChanged, this, &TaskListBackend::clear);
    connect(m_config, &TaskFinderConfig::loaded, this, &TaskListBackend::onConfigLoaded);
}

TaskListBackend::~TaskListBackend()
{
    releasePushClient();
}

QSortFilterProxyModel* TaskListBackend::inactiveTasks() const
{
    return m_inactiveTasks;
}

void TaskListBackend::setFilter(const QString& filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    Q_EMIT filterChanged();
}

void TaskListBackend::setFilterTagNames(const QStringList& names)
{
    if (names == m_filterTagNames)
        return;
    m_filterTagNames = names;
    Q_EMIT filterChanged();
}

void TaskListBackend::setFilterUserGuids(const QStringList& guids)
{
    if (guids == m_filterUserGuids)
        return;
    m_filterUserGuids = guids;
    Q_EMIT filterChanged();
}

void TaskListBackend::setMode(TaskSemantics::FinderMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    Q_EMIT modeChanged();
    const bool relevant = mode == TaskSemantics::RelevantFinder;
    m_config->setDefaultOptions(relevant ? RelevantDefaultOptions : OtherDefaultOptions);
    m_config->setOptionsFilterMask(relevant ? RelevantOptionsMask : OtherOptionsMask);
}

int TaskListBackend::rowsPerRequest() const
{
    return m_mode == TaskSemantics::RelevantFinder ? RelevantPage : ClassicPage;
}

int TaskListBackend::indexFromTaskGuid(const QString& taskGuid) const
{
    const QVector<TaskListDataItem*>& items = m_model->items();
    for (int row = 0; row < items.size(); ++row) {
        if (items.at(row)->taskGuid() == taskGuid)
            return row;
    }
    return -1;
}

TaskListDataItem* TaskListBackend::makeListItem(const QString& guid)
{
    auto* item = new TaskListDataItem(this);
    item->setSession(session());
    item->setTaskGuid(guid);
    return item;
}

AsyncResult* TaskListBackend::loadTaskList(bool clean)
{
    auto* result = new AsyncResult(this);
    if (!session()) {
        result->setFinished();
        return result;
    }
    QPointer<AsyncResult> guarded(result);
    // The busy object may outlive the backend by an event; queued work checks for it.
    QPointer<TaskListBackend> self(this);
    // The offset is read when the load runs: by then every earlier page has been answered.
    busyObject()->runWhenIdle([self, clean, guarded] {
        if (!self || !guarded)
            return;
        self->sendPage(clean, clean ? 0 : self->m_requestOffset, guarded);
        // Once for the load, after its last page (a continuation included) has been handled.
        self->busyObject()->runWhenIdle([self] {
            if (self)
                Q_EMIT self->taskListLoaded();
        });
    });
    return result;
}

AsyncResult* TaskListBackend::requestMoreData()
{
    return loadTaskList(false);
}

void TaskListBackend::sendPage(bool clean, int offset, AsyncResult* result)
{
    auto* client = session() ? session()->createClient<AppServer::TaskClient>(OrvoSession::Main) : nullptr;
    if (!client) {
        result->setFinished();
        return;
    }
    busyObject()->busyDuringObjectLifetime(client);
    const int pageSize = rowsPerRequest();
    QPointer<AsyncResult> guarded(result);
    // Whether this page was answered: a continuation carries the result on to the next module,
    // whose own end then decides it.
    auto answered = std::make_shared<bool>(false);
    connect(client, &AppServer::TaskClient::sigTaskList, this,
            [this, clean, offset, pageSize, guarded, answered](const QJsonArray& objects, int moreData) {
                *answered = true;
                if (guarded)
                    onPage(objects, moreData, clean, offset, pageSize, guarded);
            });
    // A refusal, no answer in time, or a connection that ends without an answer (the module's
    // end is then the only news, and it comes after anything the module did report) fail the
    // load; the offset stays, so the next load asks for the same page.
    const auto fail = [guarded, answered] {
        if (!*answered && guarded)
            guarded->setFinished();
    };
    connect(client, &AppServer::ClientModule::sigError, this, fail);
    connect(client, &AppServer::ClientModule::sigTimeout, this, fail);
    connect(client, &QObject::destroyed, this, fail);

    AppServer::TaskClient::TaskListFilterParameters parameters;
    parameters.filterString = m_filter;
    parameters.sortRole = m_config->sortRole();
    parameters.mode = m_mode == TaskSemantics::RelevantFinder ? AppServer::TaskClient::Relevant
                                                              : AppServer::TaskClient::Classic;
    parameters.sortAscending = m_config->sortAscending();
    parameters.statusFilter = statusValues(m_config->statusFilter());
    parameters.userGuids = m_filterUserGuids;
    parameters.offsetPosition = offset;
    parameters.offsetCount = pageSize;
    parameters.tagNames = m_filterTagNames;
    const int options = m_config->options();
    // The finder's ignore options sit one bit above the request's.
    if (m_mode == TaskSemantics::RelevantFinder)
        parameters.options = (options >> 1) & (AppServer::TaskClient::IgnoreProjectState
                                               | AppServer::TaskClient::IgnoreBlocked
                                               | AppServer::TaskClient::IgnoreStartDate);
    parameters.findOnlyTop = options & TaskFinderConfig::FindOnlyTop;
    parameters.requireWriteable = false;
    client->listTasks(&parameters);
    client->setDone();
}

void TaskListBackend::onPage(const QJsonArray& objects, int moreData, bool clean, int offset, int pageSize,
                             AsyncResult* result)
{
    m_requestOffset = offset + pageSize;
    if (objects.isEmpty() && moreData == 1) {
        // The rights emptied a full page: the load goes on behind it. A clean load stays clean,
        // so the rows of an earlier search do not survive under the new one.
        sendPage(clean, m_requestOffset, result);
        return;
    }
    onTaskList(objects, clean);
    result->setSuccess();
    result->setFinished();
}

void TaskListBackend::onTaskList(const QJsonArray& objects, bool clean)
{
    const QStringList guids = pageGuids(objects);
    Q_EMIT m_model->beforeSync();
    if (clean)
        mergeCleanPage(guids);
    else
        appendPage(guids);
    const int count = m_model->rowCount();
    if (count > 0)
        Q_EMIT m_model->dataChanged(m_model->index(0), m_model->index(count - 1), {});
    Q_EMIT m_model->afterSync();
}

void TaskListBackend::mergeCleanPage(const QStringList& guids)
{
    const QSet<QString> listed(guids.cbegin(), guids.cend());
    // Backwards, one removal per run of leaving rows.
    for (int row = m_model->rowCount() - 1; row >= 0; --row) {
        if (listed.contains(m_model->item(row)->taskGuid()))
            continue;
        const int last = row;
        while (row > 0 && !listed.contains(m_model->item(row - 1)->taskGuid()))
            --row;
        m_model->removeRows(row, last - row + 1);
    }

    QSet<QString> present;
    for (const TaskListDataItem* item : m_model->items())
        present.insert(item->taskGuid());
    QVector<TaskListDataItem*> added;
    for (const QString& guid : guids) {
        if (!present.contains(guid))
            added.append(makeListItem(guid));
    }
    m_model->append(added);

    // Every row is now one of the page, so row i takes the page's i-th task from further down.
    for (int target = 0; target < guids.size(); ++target) {
        int row = target;
        while (m_model->item(row)->taskGuid() != guids.at(target))
            ++row;
        m_model->moveRow(row, target);
    }
}

void TaskListBackend::appendPage(const QStringList& guids)
{
    QSet<QString> present;
    for (const TaskListDataItem* item : m_model->items())
        present.insert(item->taskGuid());
    QVector<TaskListDataItem*> added;
    for (const QString& guid : guids) {
        if (!present.contains(guid))
            added.append(makeListItem(guid));
    }
    m_model->append(added);
}

void TaskListBackend::clear()
{
    m_model->clear();
}

void TaskListBackend::refreshIndex(int index)
{
    if (index < 0 || index >= m_model->rowCount())
        return;
    Q_EMIT m_model->dataChanged(m_model->index(index), m_model->index(index), {});
}

void TaskListBackend::subscribePushEvents()
{
    if (!session())
        return;
    releasePushClient();
    m_pushClient = session()->createClient<AppServer::TaskClient>(OrvoSession::Main);
    if (!m_pushClient)
        return;
    m_pushClient->listenToPushEvent(AppServer::PushEvent::makeId(
        QStringLiteral("TaskServer"), QStringLiteral("TaskSetActive"), QStringLiteral("ActiveStateChanged")));
    m_pushClient->listenToPushEvent(AppServer::PushEvent::makeId(QStringLiteral("TaskServer"),
                                                                 QStringLiteral("TaskCreate"),
                                                                 QStringLiteral("TaskCreated")));
    connect(m_pushClient.data(), &AppServer::TaskClient::sigPushTaskActiveStateChanged, this,
            &TaskListBackend::onPushTaskactiveStateChanged);
    connect(m_pushClient.data(), &AppServer::TaskClient::sigPushTaskCreated, this,
            &TaskListBackend::onPushTaskCreated);
}

void TaskListBackend::onPushTaskactiveStateChanged(const QString& taskGuid, bool activeState)
{
    const int row = indexFromTaskGuid(taskGuid);
    if (row < 0)
        return;
    // The cache hears the same push on a module of its own, which may come after this one: the
    // record takes the flag here too, so the inactive rows are filtered on the new value.
    m_model->item(row)->setActive(activeState);
    refreshIndex(row);
}

void TaskListBackend::onPushTaskCreated(const QString&, const QString& requestUserGuid)
{
    if (session() && requestUserGuid == session()->loggedInUserGuid())
        loadTaskList(true);
}

void TaskListBackend::onConfigLoaded()
{
    if (session())
        loadTaskList(true);
}

void TaskListBackend::onSessionChanged()
{
    connect(session(), &OrvoSession::sigLoggedIn, this, &TaskListBackend::onLoggedIn);
    if (session()->isLoggedIn())
        onLoggedIn();
}

void TaskListBackend::onLoggedIn()
{
    clear();
    if (m_config->filterUserGuid().isNull())
        m_config->setFilterUserGuid(session()->loggedInUserGuid());
    subscribePushEvents();
}

void TaskListBackend::releasePushClient()
{
    if (m_pushClient)
        m_pushClient->setDone();
    m_pushClient = nullptr;
}
