/*
 * Turns one person's efforts on tasks into the data of several charts and hands it to a web page
 * through the session's web channel. A load runs as a chain: the selector fetches the efforts, the
 * pool sums them per task, the tasks' properties are requested, the pool builds the task figures,
 * and the projects' properties follow when there are projects. Figures gather in m_staging and
 * reach the page's object, m_data, in one copy; the parent tree is fetched level by level
 * afterwards and set separately. load() raises m_load, and the later steps carry the number they
 * began with, so results of a superseded load are dropped.
 */
#include "usereffortstatschartbackend.h"

#include "connection/clientmodule.h"
#include "foundation/datetimeutils.h"
#include "foundation/localclock.h"
#include "foundation/palette.h"
#include "foundation/scopedprofiler.h"
#include "framework/entitysemantics.h"
#include "projects/projectclient.h"
#include "protocol/dispatchresult.h"
#include "tasks/taskclient.h"
#include "timetracking/daterangeselectorhelper.h"

#include <QColor>
#include <QFutureWatcher>
#include <QSet>
#include <QThreadPool>
#include <QUuid>
#include <QtConcurrent>
#include <QWebChannel>

#include <algorithm>
#include <cmath>

namespace {

// These spans serve both as thresholds and bucket widths for the time axis and as the labels
// resolutionAsString() switches on, so the four used as resolutions must stay distinct.
constexpr qint64 HourMs = 3600000;
constexpr qint64 FourHoursMs = 4 * HourMs;
constexpr qint64 DayMs = 24 * HourMs;
constexpr qint64 WeekMs = 7 * DayMs;
// 31 days, so that an extent filling the longest calendar month still gets the month axis.
constexpr qint64 MonthMs = 31 * DayMs;
constexpr qint64 YearMs = 365 * DayMs;
const QString Guid = QStringLiteral("guid");
const QString Seconds = QStringLiteral("seconds");
const QString Color = QStringLiteral("color");
const QString Name = QStringLiteral("name");

// What the figures and the tree read from a task: parentProject groups the time by project, parent
// places the task in the tree, name and color feed the chart entries.
const QStringList TaskProperties{QStringLiteral("parentProject"), Name, Color, QStringLiteral("displayId"),
                                 QStringLiteral("priority"), QStringLiteral("status"), QStringLiteral("parent")};
const QStringList ProjectProperties{Name, Color, QStringLiteral("displayId"), QStringLiteral("priority"),
                                    QStringLiteral("status"), QStringLiteral("parent")};
// Parents fetched only for the tree need no more than a label, a colour and their own parent.
const QStringList ParentProperties{Name, QStringLiteral("parent"), Color};

// Colours arrive without the hash sign: "9e9e9e" becomes "#9e9e9e". A missing colour gives "#"
// alone, which QColor reads as invalid.
QString tileColor(const QJsonObject& properties)
{
    return QLatin1Char('#') + properties.value(Color).toVariant().toString();
}

// The emphasis style repeats the normal colour, so a highlighted slice keeps it.
QJsonObject pieEntry(const QJsonObject& properties, qint64 seconds)
{
    const QString color = tileColor(properties);
    QJsonObject entry{{Guid, properties.value(Guid)},
                      {Seconds, seconds},
                      {QStringLiteral("itemStyle"),
                       QJsonObject{{Color, color}, {QStringLiteral("emphasis"), QJsonObject{{Color, color}}}}}};
    // Without a name the key is left out altogether rather than written as null.
    if (properties.contains(Name))
        entry.insert(Name, properties.value(Name));
    return entry;
}

// The sum is passed in rather than added up here, so the caller must count exactly the seconds of
// the entries it hands over.
QJsonObject pie(QVector<QJsonObject> entries, qint64 sum)
{
    return {{QStringLiteral("data"), UserEffortStatsChartBackend::vectorToSortedJSArray(std::move(entries))},
            {QStringLiteral("meta"), QJsonObject{{QStringLiteral("sum"), sum}}}};
}

// The parent a task or project names in its "parent" property.
void readParent(UserEffortStatsChartBackend::Node& node, const QJsonObject& properties)
{
    const QJsonObject parent = properties.value(QStringLiteral("parent")).toObject();
    node.parentGuid = parent.value(Guid).toString();
    if (!node.parentGuid.isEmpty())
        node.parentType = EntitySemantics::entityTypeFromString(parent.value(QStringLiteral("type")).toString());
}

// Cuts a time to the range. An effort from 23:00 to 01:00 in a range that begins at midnight
// becomes 00:00 to 01:00; one wholly outside shrinks to zero length at the nearer edge.
QDateTime clamped(const QDateTime& time, const QDateTime& begin, const QDateTime& end)
{
    if (time > end)
        return end;
    return time < begin ? begin : time;
}

// Read in the local time zone, so that axes begin at the viewer's midnight and not at that of UTC.
qint64 localMs(const QDate& date, const QTime& time)
{
    return QDateTime(date, time).toMSecsSinceEpoch();
}

// The label colour on a tile: the palette's text colour for a colour of its table, other for any
// other colour. The table never changes, so this may run on any thread; other stands for the
// theme's colour, which only the GUI thread may read.
QString labelColor(const QString& tileColor, const QColor& other)
{
    const QColor tile(tileColor);
    const Palette* palette = Palette::instance();
    const bool inTable = tile.isValid() && palette->baseFromColor(tile) != Palette::_InvalidBaseColor;
    return (inTable ? palette->textColor(tile) : other).name(QColor::HexArgb);
}

// The figures a data object shows but for the tree, kept to be let go of after it shows others.
struct ShownFigures
{
    QVector<QJsonArray> arrays;
    QVector<QJsonObject> objects;
};

// JSON values are implicitly shared, so these copies are cheap. They must be taken before the
// object gets new figures: then they hold on to the old data, and its freeing can move to the
// pool.
ShownFigures shownFiguresOf(const UserEffortStatsWebChartBackendData& data)
{
    return {{data.effortsByTaskData(), data.effortsByTagData(), data.effortsByProjectData(), data.stackedAreaData(),
             data.streamEfforts()},
            {data.echartTaskPieData(), data.echartProjectPieData(), data.echartTagPieData(), data.echartBarData()}};
}

// Freeing JSON frees each of its arrays and objects in turn: for a year of efforts that takes the
// GUI thread longer than a frame. The caller holds no other copy of value by now, so the last one
// goes on the pool.
template <typename T>
void releaseOnPool(T value)
{
    // Assigning an empty value frees the data while the pool's thread runs the job; the lambda is
    // mutable because it changes its own capture.
    QThreadPool::globalInstance()->start([value = std::move(value)]() mutable { value = T(); });
}

} // namespace

// State of one tree build, shared by the callbacks of its passes and alive as long as one of them
// holds it. The nodes are those of the load, so the tasks' seconds are already in them.
struct UserEffortStatsChartBackend::TreeContext
{
    // The load the build belongs to; compared with m_load before each pass and before the tree is
    // shown.
    quint64 load = 0;
    // Known nodes by guid: those with efforts and the parents met so far. A guid found here is not
    // requested again.
    NodeMap tasks;
    NodeMap projects;
    // Children of each node in the order they were attached; the roots under null.
    QHash<const Node*, QVector<NodePtr>> children;
    // Nodes whose own parent is known by now but which are not yet attached to it; the next pass
    // works through them.
    QVector<NodePtr> pending;
    // Requests of the current pass still out.
    int outstanding = 0;
    // Measures from the start of the build across all requests, until publishTree() resets it.
    QSharedPointer<ScopedProfiler> profiler;
};

UserEffortStatsChartBackend::UserEffortStatsChartBackend(QObject* parent)
    : SessionObject(parent)
    , m_selector(new DateRangeSelectorHelper(this))
{
    // The object name doubles as the name m_data is registered under on the web channel; a fresh
    // UUID keeps several backends on one channel apart.
    setObjectName(QUuid::createUuid().toString(QUuid::WithBraces));
    connect(&m_data, &UserEffortStatsWebChartBackendData::sigOpenTask, this, &UserEffortStatsChartBackend::onOpenTask);
    connect(&m_data, &UserEffortStatsWebChartBackendData::sigOpenProject, this,
            &UserEffortStatsChartBackend::onOpenProject);
    connect(&m_data, &UserEffortStatsWebChartBackendData::sigSelectInQmlList, this,
            &UserEffortStatsChartBackend::onSelectInQmlList);
    connect(m_selector, &DateRangeSelectorHelper::effortList, this, &UserEffortStatsChartBackend::onEffortList);
    connect(m_selector, &DateRangeSelectorHelper::loadFailed, this, [this] {
        m_loadFailed = true;
        Q_EMIT loadFailed();
    });
}

// m_data is a member and dies with the backend, so the channel has to let go of it first.
UserEffortStatsChartBackend::~UserEffortStatsChartBackend()
{
    unregisterFromWebChannel();
}

// Only stores the person; the figures stay as they are until the next load() reads the guid.
void UserEffortStatsChartBackend::setUserGuid(const QString& guid)
{
    if (m_userGuid == guid)
        return;
    m_userGuid = guid;
    Q_EMIT userGuidChanged();
}

// Largest number of seconds first. Objects with equal seconds come in no particular order, since
// std::sort is not stable.
QJsonArray UserEffortStatsChartBackend::vectorToSortedJSArray(QVector<QJsonObject> objects)
{
    std::sort(objects.begin(), objects.end(), [](const QJsonObject& left, const QJsonObject& right) {
        return left.value(Seconds).toVariant().toLongLong() > right.value(Seconds).toVariant().toLongLong();
    });
    QJsonArray result;
    for (const QJsonObject& object : qAsConst(objects))
        result.append(object);
    return result;
}

// The channel may start after the session is set or may be running already, so the backend both
// waits for the signal and tries at once.
void UserEffortStatsChartBackend::onSessionChanged()
{
    connect(session(), &OrvoSession::webChannelStarted, this, &UserEffortStatsChartBackend::registerWithWebChannel);
    registerWithWebChannel();
}

void UserEffortStatsChartBackend::registerWithWebChannel()
{
    // Returning quietly is enough here: webChannelStarted calls this again once there is a
    // channel.
    if (!session() || !session()->webChannel())
        return;
    // Kept so that the object can later be removed from the very channel it was registered on.
    m_channel = session()->webChannel();
    m_channel->registerObject(objectName(), &m_data);
}

void UserEffortStatsChartBackend::unregisterFromWebChannel()
{
    // Through the channel registered on: the session may be gone by now.
    if (m_channel)
        m_channel->deregisterObject(&m_data);
    m_channel.clear();
}

void UserEffortStatsChartBackend::onOpenTask(const QString& guid)
{
    Q_EMIT openTask(guid);
}

void UserEffortStatsChartBackend::onOpenProject(const QString& guid)
{
    Q_EMIT openProject(guid);
}

void UserEffortStatsChartBackend::onSelectInQmlList(const QString& guid, const QString& chartDataPropertyName)
{
    Q_EMIT selectInQmlList(guid, chartDataPropertyName);
}

// Starts a new load and thereby makes running ones stale: their later steps compare the old number
// with m_load and stop. The figures on show stay until publish() replaces them.
void UserEffortStatsChartBackend::load(const QJsonObject& settings)
{
    ++m_load;
    m_loadFailed = false;
    // A superseded load's figures may have been staged and never shown.
    ShownFigures staged = shownFiguresOf(m_staging);
    // Clearing comes before the release, so that the copies in staged are the last ones and the
    // freeing really happens on the pool.
    m_staging.clear();
    releaseOnPool(std::move(staged));
    m_selector->loadUserEfforts(m_userGuid, settings, {QStringLiteral("startDate"), QStringLiteral("finishDate")},
                                QString());
}

// Reports a failed request at most once per load: m_loadFailed swallows further errors or
// timeouts, and a stale load's errors are ignored. The flag also keeps publish() from showing a
// partial result.
void UserEffortStatsChartBackend::failLoadOnError(AppServer::ClientModule* client, quint64 load)
{
    const auto fail = [this, load] {
        if (load != m_load || m_loadFailed)
            return;
        m_loadFailed = true;
        Q_EMIT loadFailed();
    };
    connect(client, &AppServer::ClientModule::sigError, this, fail);
    connect(client, &AppServer::ClientModule::sigTimeout, this, fail);
}

// Moves the parsing of the efforts off the GUI thread. The worker is a static function that gets
// copies of its arguments, so it needs nothing from the backend while it runs.
void UserEffortStatsChartBackend::onEffortList(const QJsonArray& effortObjects, const QDateTime& clampBegin,
                                               const QDateTime& clampEnd)
{
    ScopedProfiler profiler("UserEffortStatsChartBackend::onEffortList");
    // Remembered before the work starts: a load() called meanwhile raises m_load, and the finished
    // result is then dropped.
    const quint64 load = m_load;
    // Read once, so that all running efforts end at the same moment.
    const QDateTime now = LocalClock::nowUtc();
    // The watcher is the backend's child: gone with the backend, it reports nothing.
    auto* watcher = new QFutureWatcher<TaskEfforts>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, load] {
        const TaskEfforts efforts = watcher->result();
        watcher->deleteLater();
        if (load == m_load && !m_loadFailed)
            requestTaskProperties(efforts, load);
    });
    watcher->setFuture(QtConcurrent::run(&UserEffortStatsChartBackend::taskEffortsOf, effortObjects,
                                         clampBegin.toUTC(), clampEnd.toUTC(), now));
}

// Groups the efforts by task and finds the span they cover. Two efforts on one task, 09:00 to
// 10:00 and 11:00 to 11:30, give one node with two pairs and 3600 + 1800 = 5400 seconds.
UserEffortStatsChartBackend::TaskEfforts UserEffortStatsChartBackend::taskEffortsOf(const QJsonArray& effortObjects,
                                                                                    const QDateTime& begin,
                                                                                    const QDateTime& end,
                                                                                    const QDateTime& now)
{
    ScopedProfiler profiler("UserEffortStatsChartBackend::taskEffortsOf");
    TaskEfforts result;
    NodeMap& taskMap = result.taskMap;
    Extent& extent = result.extent;
    for (const QJsonValue& value : effortObjects) {
        const QJsonObject effort = value.toObject();
        const QJsonObject context = effort.value(QStringLiteral("context")).toObject();
        // Only efforts booked on a task count; those without a context or on another type of
        // entity are left out of the sums and of the extent.
        if (context.isEmpty()
            || EntitySemantics::entityTypeFromString(context.value(QStringLiteral("entityType")).toString())
                   != EntitySemantics::EntityTask)
            continue;
        // Read as UTC directly: a detour through local time loses the hour a spring-forward day
        // skips (a finish then read as running) and sets the zone up again for every date.
        QDateTime start = utcDateTimeFromString(effort.value(QStringLiteral("startDate")).toString());
        QDateTime finish = utcDateTimeFromString(effort.value(QStringLiteral("finishDate")).toString());
        // An effort without a readable finish is taken as still running. The clamping below then
        // limits it: in a range that ended yesterday it ends at the range's end, not now.
        if (!finish.isValid())
            finish = now;
        start = clamped(start, begin, end);
        finish = clamped(finish, begin, end);
        const qint64 startMs = start.toMSecsSinceEpoch();
        const qint64 finishMs = finish.toMSecsSinceEpoch();
        // Zero stands for no effort seen yet; without this test the minimum would stay at zero.
        if (extent.begin == 0 || startMs < extent.begin)
            extent.begin = startMs;
        extent.end = std::max(extent.end, finishMs);
        const QString guid = context.value(Guid).toString();
        NodePtr& node = taskMap[guid];
        if (!node) {
            node = NodePtr::create();
            node->type = EntitySemantics::EntityTask;
            node->guid = guid;
        }
        // The pairs are in milliseconds for the time axis, the sum in seconds. Zero-length efforts
        // at the range's edge are kept as pairs but add nothing.
        node->efforts.append(QJsonArray{startMs, finishMs});
        // A finish before the start counts nothing rather than less than nothing.
        node->seconds += std::max<qint64>(0, start.secsTo(finish));
    }
    return result;
}

void UserEffortStatsChartBackend::requestTaskProperties(const TaskEfforts& efforts, quint64 load)
{
    auto* client = session() ? session()->createClient<AppServer::TaskClient>(OrvoSession::Main) : nullptr;
    if (!client)
        return;
    busyObject()->busyDuringObjectLifetime(client);
    failLoadOnError(client, load);
    // Copies of the map share their nodes through NodePtr, so what a later step writes into a node
    // is seen by every step that holds the map.
    const NodeMap taskMap = efforts.taskMap;
    const Extent extent = efforts.extent;
    connect(client, &AppServer::TaskClient::sigGetTaskProperties, this,
            [this, taskMap, extent, load](const QJsonArray& answer) {
                if (load == m_load)
                    onTaskProperties(answer, taskMap, extent, load);
            });
    client->getTaskProperties(taskMap.keys(), TaskProperties);
    client->setDone();
}

// The worker writes properties and parents into the shared nodes, so the GUI thread must not touch
// them between here and the watcher's finished signal.
void UserEffortStatsChartBackend::onTaskProperties(const QJsonArray& answer, const NodeMap& taskMap,
                                                   const Extent& extent, quint64 load)
{
    ScopedProfiler profiler("UserEffortStatsChartBackend::onTaskProperties");
    auto* watcher = new QFutureWatcher<TaskFigures>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, taskMap, load] {
        const TaskFigures figures = watcher->result();
        watcher->deleteLater();
        if (load == m_load && !m_loadFailed)
            applyTaskFigures(figures, taskMap, load);
    });
    watcher->setFuture(QtConcurrent::run(&UserEffortStatsChartBackend::taskFiguresOf, answer, taskMap, extent));
}

// Joins the answer with the summed efforts. Tasks of 3600 and 1800 seconds in one project give
// that project 5400; a 600-second task without a project goes to withoutProject. Project nodes
// made here hold only guid and seconds until their own answer comes.
UserEffortStatsChartBackend::TaskFigures UserEffortStatsChartBackend::taskFiguresOf(const QJsonArray& answer,
                                                                                    const NodeMap& taskMap,
                                                                                    const Extent& extent)
{
    ScopedProfiler profiler("UserEffortStatsChartBackend::taskFiguresOf");
    TaskFigures figures;
    QVector<QJsonObject> tasks;
    QVector<QJsonObject> pieEntries;
    qint64 total = 0;
    for (const QJsonValue& value : answer) {
        QJsonObject properties = value.toObject();
        const NodePtr node = taskMap.value(properties.value(Guid).toString());
        // An answer for a task that was not asked about has no node and is skipped.
        if (!node)
            continue;
        // Goes into the properties before they are stored and copied, since sorting and the table
        // data read the seconds from there.
        properties.insert(Seconds, node->seconds);
        readParent(*node, properties);
        const QString projectGuid = properties.value(QStringLiteral("parentProject")).toString();
        if (!projectGuid.isEmpty()) {
            NodePtr& project = figures.projectMap[projectGuid];
            if (!project) {
                project = NodePtr::create();
                project->type = EntitySemantics::EntityProject;
                project->guid = projectGuid;
            }
            project->seconds += node->seconds;
        } else {
            figures.withoutProject += node->seconds;
        }
        node->meta = properties;
        tasks.append(properties);
        pieEntries.append(pieEntry(properties, node->seconds));
        total += node->seconds;
    }
    figures.effortsByTask = vectorToSortedJSArray(tasks);
    figures.taskPie = pie(pieEntries, total);
    // Has to follow the loop: the stream takes names and colours from the meta the loop stores. It
    // covers all tasks of the map, so one without an answer still appears, with empty properties.
    figures.stream = prcStreamEfforts(taskMap, extent);
    return figures;
}

// Fills the staging object only; nothing shows until publish(). The project figures are still
// missing here, and showing the task figures earlier would mix two loads on the page.
void UserEffortStatsChartBackend::applyTaskFigures(const TaskFigures& figures, const NodeMap& taskMap, quint64 load)
{
    m_staging.setEffortsByTaskData(figures.effortsByTask);
    m_staging.setEchartTaskPieData(figures.taskPie);
    m_staging.setStreamEfforts(figures.stream.streamEfforts);
    m_staging.setEchartBarData(figures.stream.echartBarData);
    const NodeMap& projectMap = figures.projectMap;
    const qint64 withoutProject = figures.withoutProject;
    // With no project to ask about, the chain ends without a second request: the row for time
    // outside projects is staged, then the figures and the tree follow at once.
    if (projectMap.isEmpty()) {
        stageProjects({}, {}, 0, withoutProject, false);
        publish(load);
        prcTreeEfforts(taskMap, projectMap, load);
        return;
    }
    auto* client = session() ? session()->createClient<AppServer::ProjectClient>(OrvoSession::Main) : nullptr;
    if (!client) {
        // Without the projects the load is incomplete: the figures shown stay.
        m_loadFailed = true;
        Q_EMIT loadFailed();
        return;
    }
    busyObject()->busyDuringObjectLifetime(client);
    failLoadOnError(client, load);
    // The maps travel in the lambda because the tree build needs them after the projects have
    // answered.
    connect(client, &AppServer::ProjectClient::sigGetProjectProperties, this,
            [this, taskMap, projectMap, withoutProject, load](const QJsonArray& projects) {
                if (load == m_load)
                    onProjectProperties(projects, taskMap, projectMap, withoutProject, load);
            });
    client->getProjectProperties(projectMap.keys(), ProjectProperties);
    client->setDone();
}

// Completes the figures. A project missing from the answer is absent from the table, the pie and
// the total, while its node still goes into the tree build.
void UserEffortStatsChartBackend::onProjectProperties(const QJsonArray& answer, const NodeMap& taskMap,
                                                      const NodeMap& projectMap, qint64 withoutProject, quint64 load)
{
    ScopedProfiler profiler("UserEffortStatsChartBackend::onProjectProperties");
    QVector<QJsonObject> projects;
    QVector<QJsonObject> pieEntries;
    qint64 total = 0;
    for (const QJsonValue& value : answer) {
        QJsonObject properties = value.toObject();
        const NodePtr node = projectMap.value(properties.value(Guid).toString());
        if (!node)
            continue;
        properties.insert(Seconds, node->seconds);
        // Not used by the project figures; the tree build reads the parent from the node.
        readParent(*node, properties);
        node->meta = properties;
        projects.append(properties);
        pieEntries.append(pieEntry(properties, node->seconds));
        total += node->seconds;
    }
    stageProjects(std::move(projects), std::move(pieEntries), total, withoutProject, true);
    // The figures are shown before the tree is built, so they need not wait for its requests;
    // until then the previous tree stays.
    publish(load);
    prcTreeEfforts(taskMap, projectMap, load);
}

void UserEffortStatsChartBackend::stageProjects(QVector<QJsonObject> projects, QVector<QJsonObject> pieEntries,
                                                qint64 total, qint64 withoutProject, bool projectsAsked)
{
    if (withoutProject > 0) {
        // No project's guid: a click selects the row, and nothing opens.
        const QJsonObject none{{Guid, QString()},
                               {Name, tr("ohne Projekt")},
                               {Seconds, withoutProject},
                               {Color, QStringLiteral("9e9e9e")}};
        // Appended before the sorting, so the row takes its place by seconds among the projects.
        projects.append(none);
        pieEntries.append(pieEntry(none, withoutProject));
        total += withoutProject;
    }
    // Without any project nor time outside them the pie has nothing to draw.
    const bool nothing = pieEntries.isEmpty() && !projectsAsked;
    // With no project asked about and no time outside projects the pie is an empty object; if
    // projects were asked about but none answered, it is a pie with no entries and the sum 0.
    m_staging.setEffortsByProjectData(vectorToSortedJSArray(std::move(projects)));
    m_staging.setEchartProjectPieData(nothing ? QJsonObject() : pie(std::move(pieEntries), total));
}

// Shows the staged figures in one step, unless a newer load has begun or this one has failed; in
// both cases the page keeps what it had.
void UserEffortStatsChartBackend::publish(quint64 load)
{
    if (load != m_load || m_loadFailed)
        return;
    // The order matters: hold the old figures, replace them, then hand them to the pool as their
    // last owner.
    ShownFigures shown = shownFiguresOf(m_data);
    m_data.copyFiguresFrom(m_staging);
    releaseOnPool(std::move(shown));
}

// Picks the axis by the length of the extent and widens it to whole calendar periods, so the axis
// may be longer than the resolution's name says. Its begin is never after the extent's, which the
// bucket arithmetic in prcStreamEfforts() relies on.
UserEffortStatsChartBackend::Quantization UserEffortStatsChartBackend::Quantization::fromExtent(const Extent& extent)
{
    const qint64 length = extent.end - extent.begin;
    // These are local times, so the dates taken from them below are the viewer's calendar days.
    const QDateTime begin = QDateTime::fromMSecsSinceEpoch(extent.begin);
    const QDateTime end = QDateTime::fromMSecsSinceEpoch(extent.end);
    const QTime midnight(0, 0);
    const QTime lastSecond(23, 59, 59);
    Quantization q;
    // The length decides, not the date: efforts from 23:00 to 02:00 span three hours but two days,
    // and the axis then runs from the first day's midnight to the second day's last second.
    if (length <= DayMs) {
        q = {DayMs, HourMs, localMs(begin.date(), midnight), localMs(end.date(), lastSecond)};
    } else if (length <= WeekMs) {
        // dayOfWeek() is 1 for Monday, so a Wednesday 09:00 goes back 1 - 3 = -2 days to Monday
        // 09:00.
        const QDateTime monday = begin.addDays(1 - begin.date().dayOfWeek());
        // The week starts at the first effort's clock time; efforts late in the following week
        // would fall off a plain seven-day axis.
        q = {WeekMs, FourHoursMs, monday.toMSecsSinceEpoch(),
             std::max(monday.addDays(7).addSecs(-1).toMSecsSinceEpoch(), extent.end)};
    } else if (length <= MonthMs) {
        // Efforts from 20 January to 10 February span 21 days and get an axis from 1 January to
        // the end of February, in steps of a day.
        q = {MonthMs, DayMs, localMs(QDate(begin.date().year(), begin.date().month(), 1), midnight),
             localMs(QDate(end.date().year(), end.date().month(), end.date().daysInMonth()), lastSecond)};
    } else {
        // Anything longer lands here, in steps of a week. Efforts from December to February cover
        // two calendar years on the axis.
        q = {YearMs, WeekMs, localMs(QDate(begin.date().year(), 1, 1), midnight),
             localMs(QDate(end.date().year(), 12, 31), lastSecond)};
    }
    return q;
}

// Gives the page the name of the resolution; a value that is none of the four yields a null
// string.
QString UserEffortStatsChartBackend::Quantization::resolutionAsString() const
{
    switch (resolution) {
    case DayMs:
        return QStringLiteral("day");
    case WeekMs:
        return QStringLiteral("week");
    case MonthMs:
        return QStringLiteral("month");
    case YearMs:
        return QStringLiteral("year");
    default:
        return QString();
    }
}

// Builds two views of the same efforts: the raw pairs per task, and the hours per task and time
// bucket for the bars. It reads the nodes' meta, so the task properties must be in place.
UserEffortStatsChartBackend::Stream UserEffortStatsChartBackend::prcStreamEfforts(const NodeMap& taskMap,
                                                                                  const Extent& extent)
{
    ScopedProfiler profiler("UserEffortStatsChartBackend::prcStreamEfforts");
    const Quantization q = Quantization::fromExtent(extent);
    QJsonArray axis;
    QHash<qint64, int> axisIndex;
    for (qint64 start = q.periodBegin; start <= q.periodEnd; start += q.bucket) {
        // The index is the axis size before the append, that is, the position the bucket is about
        // to get.
        axisIndex.insert(start, axis.size());
        axis.append(start);
    }
    QJsonArray stream;
    QJsonArray series;
    for (auto it = taskMap.cbegin(); it != taskMap.cend(); ++it) {
        const Node& node = **it;
        stream.append(QJsonObject{{QStringLiteral("efforts"), node.efforts}, {Guid, it.key()},
                                  {QStringLiteral("meta"), node.meta}});
        // Sparse: only buckets the task's efforts touch get a cell, keyed by the axis index
        // written as a string.
        QJsonObject buckets;
        for (const QJsonValue& pair : node.efforts) {
            // JSON numbers are doubles, which hold millisecond timestamps exactly.
            const qint64 start = static_cast<qint64>(pair.toArray().at(0).toDouble());
            const qint64 end = static_cast<qint64>(pair.toArray().at(1).toDouble());
            // Steps back to the start of the bucket that holds the effort's begin, then walks
            // bucket by bucket. With hourly buckets from midnight, 09:30 to 11:15 begins at 09:00
            // and yields 0.5, 1 and 0.25 hours. An end exactly on a boundary also touches the
            // bucket beginning there, with 0 hours.
            for (qint64 bucket = start - (start - q.periodBegin) % q.bucket; bucket <= end;) {
                const qint64 next = bucket + q.bucket;
                // Dividing by 36000 gives hundredths of an hour, which are rounded and scaled
                // back: 1200000 ms give 33.3, hence 0.33 hours. Each piece is rounded by itself
                // before it is added.
                const double hours = std::round((std::min(end, next) - std::max(bucket, start)) / 36000.0) / 100;
                const auto index = axisIndex.constFind(bucket);
                // Buckets past the end of the axis are dropped.
                if (index != axisIndex.cend()) {
                    const QString key = QString::number(*index);
                    // Several efforts of a task in one bucket add up, so the cell written before
                    // is read back first.
                    QJsonObject cell = buckets.value(key).toObject();
                    cell.insert(QStringLiteral("value"), cell.value(QStringLiteral("value")).toDouble() + hours);
                    cell.insert(QStringLiteral("timestamp"), bucket);
                    buckets.insert(key, cell);
                }
                bucket = next;
            }
        }
        QJsonObject entry{{Color, tileColor(node.meta)},
                          {QStringLiteral("dataObject"), QJsonObject{{Guid, it.key()}}},
                          {QStringLiteral("quantizedEfforts"), buckets}};
        if (node.meta.contains(Name))
            entry.insert(Name, node.meta.value(Name));
        series.append(entry);
    }
    return {stream, QJsonObject{{QStringLiteral("data"), series},
                               {QStringLiteral("meta"), QJsonObject{{QStringLiteral("xAxis"), axis},
                                                                    {QStringLiteral("resolution"),
                                                                     q.resolutionAsString()}}}}};
}

// Starts the tree from the nodes that have time, tasks and projects alike; the passes then find
// their ancestors.
void UserEffortStatsChartBackend::prcTreeEfforts(const NodeMap& taskMap, const NodeMap& projectMap, quint64 load)
{
    ScopedProfiler profiler("UserEffortStatsChartBackend::prcTreeEfforts");
    auto context = TreeContextPtr::create();
    context->load = load;
    context->tasks = taskMap;
    context->projects = projectMap;
    context->pending = taskMap.values().toVector() + projectMap.values().toVector();
    context->profiler = QSharedPointer<ScopedProfiler>::create(
        "UserEffortStatsChartBackend::prcTreeEfforts (incl network & change signal)");
    runTreePass(context);
}

// Attaches the pending nodes to their parents and requests the parents not known yet. For a task
// in a parent task in a project, neither of them known, the first pass attaches the task and
// fetches the parent task, the second attaches that and fetches the project, the third puts the
// project at the root. A guid is requested once at most, so the passes end even if parents form a
// cycle.
void UserEffortStatsChartBackend::runTreePass(const TreeContextPtr& context)
{
    // A newer load builds its own tree; this one publishes nothing.
    if (context->load != m_load)
        return;
    // Happens when the last requests brought no usable answer: there is nothing left to attach,
    // and the tree is shown as far as it got.
    if (context->pending.isEmpty()) {
        publishTree(context);
        return;
    }
    QVector<NodePtr> newTasks;
    QVector<NodePtr> newProjects;
    for (const NodePtr& node : qAsConst(context->pending)) {
        NodePtr parent;
        // Looks the parent up by guid and makes a bare node for a new one. Only new ones go into
        // made and are requested; the others are already attached or pending themselves.
        const auto attach = [&](NodeMap& nodes, QVector<NodePtr>& made, int type) {
            NodePtr& known = nodes[node->parentGuid];
            if (!known) {
                known = NodePtr::create();
                known->type = type;
                known->guid = node->parentGuid;
                made.append(known);
            }
            parent = known;
        };
        // A node with no parent, or with one that is neither project nor task, matches neither
        // branch; parent stays null, and the node becomes a root.
        if (node->parentType == EntitySemantics::EntityProject)
            attach(context->projects, newProjects, EntitySemantics::EntityProject);
        else if (node->parentType == EntitySemantics::EntityTask)
            attach(context->tasks, newTasks, EntitySemantics::EntityTask);
        context->children[parent.data()].append(node);
    }
    // Emptied before any request goes out, because the answers fill the list again for the next
    // pass.
    context->pending.clear();

    // Each fetched parent is resolved by the next pass, which starts once every request of this
    // one has ended, answered or not.
    const auto fetched = [context](const NodeMap& nodes, const QJsonArray& answer) {
        for (const QJsonValue& value : answer) {
            const QJsonObject properties = value.toObject();
            const NodePtr node = nodes.value(properties.value(Guid).toString());
            if (!node)
                continue;
            readParent(*node, properties);
            node->meta = properties;
            context->pending.append(node);
        }
    };
    // The last of the up to two clients to go starts the next pass, so a pass sees the answers for
    // tasks and projects together.
    const auto ended = [this, context] {
        if (--context->outstanding == 0)
            runTreePass(context);
    };
    const auto guids = [](const QVector<NodePtr>& nodes) {
        QStringList result;
        for (const NodePtr& node : nodes)
            result << node->guid;
        return result;
    };
    auto* tasks = newTasks.isEmpty() || !session() ? nullptr
                                                    : session()->createClient<AppServer::TaskClient>(OrvoSession::Main);
    if (tasks) {
        ++context->outstanding;
        connect(tasks, &AppServer::TaskClient::sigGetTaskProperties, this,
                [context, fetched](const QJsonArray& answer) {
                    ScopedProfiler profiler("sigGetTaskProperties");
                    fetched(context->tasks, answer);
                });
        // Tied to the client's end and not to its answer: a request that fails without an answer
        // would otherwise leave the count above zero and the tree unfinished.
        connect(tasks, &QObject::destroyed, this, ended);
        tasks->getTaskProperties(guids(newTasks), ParentProperties);
        tasks->setDone();
    }
    auto* projects = newProjects.isEmpty() || !session()
                         ? nullptr
                         : session()->createClient<AppServer::ProjectClient>(OrvoSession::Main);
    if (projects) {
        ++context->outstanding;
        connect(projects, &AppServer::ProjectClient::sigGetProjectProperties, this,
                [context, fetched](const QJsonArray& answer) {
                    ScopedProfiler profiler("sigGetProjectProperties");
                    fetched(context->projects, answer);
                });
        connect(projects, &QObject::destroyed, this, ended);
        projects->getProjectProperties(guids(newProjects), ParentProperties);
        projects->setDone();
    }
    // No request went out, either because no new parent was found or because no client could be
    // made; no callback will come, so the build ends here.
    if (context->outstanding == 0)
        publishTree(context);
}

// Builds the tree's JSON on the pool and sets it on the page's object back on the GUI thread.
void UserEffortStatsChartBackend::publishTree(const TreeContextPtr& context)
{
    if (context->load != m_load)
        return;
    // The watcher is the backend's child: gone with the backend, it reports nothing, and the
    // pool's work, which holds only its own copies, just ends unread.
    auto* watcher = new QFutureWatcher<QJsonObject>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, context] {
        const QJsonObject tree = watcher->result();
        watcher->deleteLater();
        // A load asked for while the JSON was built makes its own tree; this one shows nothing.
        if (context->load == m_load) {
            const QJsonObject shown = m_data.echartTreeData();
            m_data.setEchartTreeData(tree);
            releaseOnPool(shown);
        }
        // Ends the measurement now; the context itself lives on in this lambda until the watcher
        // is deleted.
        context->profiler.reset();
    });
    // Nothing changes the build's nodes and lists any more: the pool may read them.
    watcher->setFuture(QtConcurrent::run(&UserEffortStatsChartBackend::treeDataOf, context->children,
                                         Palette::instance()->textColor(QColor())));
}

// Runs on the pool and descends from the roots, writing each node with its children nested inside.
// The theme's text colour comes in as an argument because only the GUI thread may read it.
QJsonObject UserEffortStatsChartBackend::treeDataOf(const QHash<const Node*, QVector<NodePtr>>& children,
                                                    const QColor& otherTextColor)
{
    ScopedProfiler profiler("UserEffortStatsChartBackend::treeDataOf");
    // Keyed by guid and shared by all levels of the recursion, so a node is written only at the
    // first place it is reached.
    QSet<QString> visited;
    // Tiles share few colours; each is looked up once.
    QHash<QString, QString> labelColors;
    // A std::function rather than auto, because the lambda has to call itself by name.
    std::function<QJsonArray(const Node*)> childEntries = [&](const Node* parent) {
        QJsonArray entries;
        for (const NodePtr& child : children.value(parent)) {
            // A cycle of parents, or a node reached twice, shows once.
            if (visited.contains(child->guid))
                continue;
            visited.insert(child->guid);
            const QString color = tileColor(child->meta);
            auto label = labelColors.constFind(color);
            if (label == labelColors.cend())
                label = labelColors.insert(color, labelColor(color, otherTextColor));
            QJsonObject entry{
                {QStringLiteral("type"),
                 EntitySemantics::stringFromEntityType(static_cast<EntitySemantics::EntityType>(child->type))},
                {QStringLiteral("itemStyle"), QJsonObject{{Color, color}}},
                {QStringLiteral("label"), QJsonObject{{Color, *label}}}};
            if (child->meta.contains(Name))
                entry.insert(Name, child->meta.value(Name));
            // Only tasks with at least one second carry a value. A project gets none, since its
            // seconds are merely the sum of its tasks', which carry their own; parents fetched for
            // the tree have no time.
            if (child->type == EntitySemantics::EntityTask && child->seconds >= 1)
                entry.insert(QStringLiteral("value"), child->seconds);
            entry.insert(QStringLiteral("children"), childEntries(child.data()));
            entries.append(entry);
        }
        return entries;
    };
    // The roots are stored under the null key, so the descent starts there.
    return {{QStringLiteral("data"), childEntries(nullptr)}};
}
