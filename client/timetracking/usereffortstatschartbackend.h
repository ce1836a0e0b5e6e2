#pragma once

#include "session/sessionobject.h"
#include "timetracking/usereffortstatswebchartbackenddata.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QVector>

class DateRangeSelectorHelper;
class QColor;
class QWebChannel;

namespace AppServer {
class ClientModule;
}

// The statistics page of one person: where the time went in the chosen period. From the
// person's efforts on tasks it sums the seconds per task, asks the server for the tasks' and
// their projects' properties, and makes the task and project lists and pies, the hours per time
// bucket and task, and the treemap of tasks, parent tasks and projects, fetching parents pass by
// pass until every chain of parents ends.
//
// Figures are built in a staging object and copied into data only once a load is complete, so a
// view and the chart page see each load as one update. Loads are numbered: answers of a
// superseded load are dropped, and its tree publishes nothing. A load whose request fails keeps
// the figures shown and signals loadFailed(), rather than showing "no time booked". data is
// registered on the session's WebChannel under the object name, a braced UUID made at
// construction.
//
// Summing a year of efforts per task, the task figures with the bars, and the tree's JSON take
// longer than a frame, so they run on the thread pool; their results come back to the GUI thread,
// where a result of a superseded load is dropped like its answers. The figures a publish replaces
// are let go of on the pool too: freeing a year's JSON also takes milliseconds. GUI thread only.
class UserEffortStatsChartBackend : public SessionObject
{
    Q_OBJECT
    Q_PROPERTY(UserEffortStatsWebChartBackendData* data READ data CONSTANT FINAL)
    /// Whose efforts are shown; a change loads nothing by itself.
    Q_PROPERTY(QString userGuid READ userGuid WRITE setUserGuid NOTIFY userGuidChanged FINAL)

public:
    // One task or project, shared by the maps, lists and tree of a load.
    struct Node
    {
        int type = 0;
        QString guid;
        QString parentGuid;
        qint64 seconds = 0;
        int parentType = 0;
        // [startMs, endMs] per effort.
        QJsonArray efforts;
        // The properties the server sent; empty until they arrive.
        QJsonObject meta;
    };
    using NodePtr = QSharedPointer<Node>;
    // Ordered by guid, which orders the bar series too.
    using NodeMap = QMap<QString, NodePtr>;

    // Earliest start and latest end (ms since the epoch) of the loaded task efforts.
    struct Extent
    {
        qint64 begin = 0;
        qint64 end = 0;
    };

    // The chart period and its buckets, all in ms: resolution and bucket are lengths,
    // periodBegin and periodEnd instants (the first bucket start and the last instant).
    struct Quantization
    {
        qint64 resolution = 0;
        qint64 bucket = 0;
        qint64 periodBegin = 0;
        qint64 periodEnd = 0;

        // Buckets of an hour for up to a day, four hours for up to a week, a day for up to 31
        // days, else a week; the period follows local calendar days, weeks, months and years.
        // A week period runs at least to the extent's end, so every effort has its bucket.
        static Quantization fromExtent(const Extent& extent);
        // "day", "week", "month", "year"; empty for any other resolution.
        QString resolutionAsString() const;
    };

    explicit UserEffortStatsChartBackend(QObject* parent = nullptr);
    ~UserEffortStatsChartBackend() override;

    UserEffortStatsWebChartBackendData* data() { return &m_data; }
    QString userGuid() const { return m_userGuid; }
    void setUserGuid(const QString& guid);

    // Sorted by "seconds", largest first.
    static QJsonArray vectorToSortedJSArray(QVector<QJsonObject> objects);

Q_SIGNALS:
    void userGuidChanged();
    // The chart asks the window to open a task or project, or to select a list entry.
    void openTask(const QString& guid);
    void openProject(const QString& guid);
    void selectInQmlList(const QString& guid, const QString& chartDataPropertyName);
    // A request of the latest load was refused or not answered in time; data keeps the
    // figures of the load before.
    void loadFailed();

public Q_SLOTS:
    // settings: the period selector's object ("scale" with its offset, "rangeBegin",
    // "rangeEnd", "filterText", "filterTags").
    void load(const QJsonObject& settings);
    void registerWithWebChannel();
    void unregisterFromWebChannel();
    void onOpenTask(const QString& guid);
    void onOpenProject(const QString& guid);
    void onSelectInQmlList(const QString& guid, const QString& chartDataPropertyName);
    // Efforts are clamped into [clampBegin, clampEnd], the period asked for.
    void onEffortList(const QJsonArray& effortObjects, const QDateTime& clampBegin, const QDateTime& clampEnd);

protected:
    void onSessionChanged() override;

private:
    struct TreeContext;
    using TreeContextPtr = QSharedPointer<TreeContext>;
    // The efforts on tasks of one answer, summed per task.
    struct TaskEfforts
    {
        NodeMap taskMap;
        Extent extent;
    };
    // What the bar chart shows of the tasks: their efforts and the hours per bucket and task.
    struct Stream
    {
        QJsonArray streamEfforts;
        QJsonObject echartBarData;
    };
    // The figures of the tasks once their properties are in, and the projects they lie in.
    struct TaskFigures
    {
        NodeMap projectMap;
        // Seconds on tasks outside every project.
        qint64 withoutProject = 0;
        QJsonArray effortsByTask;
        QJsonObject taskPie;
        Stream stream;
    };

    // These run on the pool. They read only their arguments; taskFiguresOf fills the task
    // nodes' properties, which no other code touches until its result is back.
    static TaskEfforts taskEffortsOf(const QJsonArray& effortObjects, const QDateTime& begin, const QDateTime& end,
                                     const QDateTime& now);
    static TaskFigures taskFiguresOf(const QJsonArray& answer, const NodeMap& taskMap, const Extent& extent);
    // The hours per bucket and task.
    static Stream prcStreamEfforts(const NodeMap& taskMap, const Extent& extent);
    // The tree's JSON from the parent-child lists of a finished build. A tile colour outside the
    // palette's table gets otherTextColor, the theme's, which only the GUI thread may read.
    static QJsonObject treeDataOf(const QHash<const Node*, QVector<NodePtr>>& children, const QColor& otherTextColor);

    void requestTaskProperties(const TaskEfforts& efforts, quint64 load);
    void onTaskProperties(const QJsonArray& answer, const NodeMap& taskMap, const Extent& extent, quint64 load);
    // Into the staging object; then the projects, or with none the publish.
    void applyTaskFigures(const TaskFigures& figures, const NodeMap& taskMap, quint64 load);
    void onProjectProperties(const QJsonArray& answer, const NodeMap& taskMap, const NodeMap& projectMap,
                             qint64 withoutProject, quint64 load);
    // The project list and pie into the staging object: the projects' entries and, when tasks
    // outside every project have time, a row "ohne Projekt" for it, so that the rows add up to
    // the tasks' sum. projectsAsked: the projects' properties were asked for (the pie then
    // draws even when none was readable).
    void stageProjects(QVector<QJsonObject> projects, QVector<QJsonObject> pieEntries, qint64 total,
                       qint64 withoutProject, bool projectsAsked);
    void prcTreeEfforts(const NodeMap& taskMap, const NodeMap& projectMap, quint64 load);
    // Attaches the pending nodes to their parents and fetches the parents not known yet; the
    // pass after the last fetch builds the tree.
    void runTreePass(const TreeContextPtr& context);
    // Hands the finished build to the pool for its JSON, and publishes the JSON of the latest load.
    void publishTree(const TreeContextPtr& context);
    // Makes the module's refusal or time-out fail the load.
    void failLoadOnError(AppServer::ClientModule* client, quint64 load);
    void publish(quint64 load);

    UserEffortStatsWebChartBackendData m_data;
    UserEffortStatsWebChartBackendData m_staging;
    QString m_userGuid;
    DateRangeSelectorHelper* m_selector = nullptr;
    // The channel data is registered on, while it exists.
    QPointer<QWebChannel> m_channel;
    quint64 m_load = 0;
    // A request of the current load failed; its later answers change nothing.
    bool m_loadFailed = false;
};
