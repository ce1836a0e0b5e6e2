#pragma once

#include "framework/genericmodel.h"
#include "session/sessionobject.h"
#include "session/tasklistdataitem.h"
#include "framework/tasksemantics.h"

#include <QJsonArray>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>

class AsyncResult;
class InactiveTasksFilter;
class TaskFinderConfig;

namespace AppServer {
class TaskClient;
}

// The backend of a task finder: pages of the server's task list, searched with the settings of
// its own finder configuration and the filters QML sets (text, tag names, user guids), kept in the
// server's order as rows over the session's task cache.
//
// Paging counts pages, not rows: the server may thin a full page by the user's rights, so the
// next page starts one page size further on whatever number of rows arrived. The offset moves
// only when a page's answer arrives; a refused or unanswered page is asked again by the next
// load. A page the rights emptied while the server reports more is followed by the next one at
// once, still as part of the same load.
//
// Loads queue on the backend's busy object, which follows the configuration's settings
// document: at most one list request is in flight, and none before the document arrived.
//
// GUI thread only.
class TaskListBackend : public SessionObject
{
    Q_OBJECT
    /// The found tasks in the server's order; roles are TaskListDataItem's properties.
    Q_PROPERTY(GenericModelBase* model READ model CONSTANT FINAL)
    /// The rows whose task is not active for the logged-in user.
    Q_PROPERTY(QSortFilterProxyModel* inactiveTasks READ inactiveTasks CONSTANT FINAL)
    /// Free search text; takes effect with the next load.
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged FINAL)
    /// The finder's saved settings: statuses, options, sorting.
    Q_PROPERTY(TaskFinderConfig* config READ config CONSTANT FINAL)
    /// Classic or relevant search; a change empties the list.
    Q_PROPERTY(TaskSemantics::FinderMode mode READ mode WRITE setMode NOTIFY modeChanged FINAL)
    /// Tags every found task carries.
    Q_PROPERTY(QStringList filterTagNames READ filterTagNames WRITE setFilterTagNames NOTIFY filterChanged FINAL)
    /// Responsible users by guid.
    Q_PROPERTY(QStringList filterUserGuids READ filterUserGuids WRITE setFilterUserGuids NOTIFY filterChanged FINAL)

public:
    explicit TaskListBackend(QObject* parent = nullptr);
    ~TaskListBackend() override;

    GenericModelBase* model() const { return m_model; }
    GenericModel<TaskListDataItem>* tasks() const { return m_model; }
    QSortFilterProxyModel* inactiveTasks() const;
    TaskFinderConfig* config() const { return m_config; }
    QString filter() const { return m_filter; }
    void setFilter(const QString& filter);
    TaskSemantics::FinderMode mode() const { return m_mode; }
    void setMode(TaskSemantics::FinderMode mode);
    QStringList filterTagNames() const { return m_filterTagNames; }
    void setFilterTagNames(const QStringList& names);
    QStringList filterUserGuids() const { return m_filterUserGuids; }
    void setFilterUserGuids(const QStringList& guids);

    // Rows the next continuation skips: a page size for every answered page since the last
    // clean load.
    int requestOffset() const { return m_requestOffset; }
    // The rows one request asks for in the current mode.
    int rowsPerRequest() const;

    // -1 when no row shows the task.
    Q_INVOKABLE int indexFromTaskGuid(const QString& taskGuid) const;
    // A row of this backend's session, parented to the backend.
    TaskListDataItem* makeListItem(const QString& guid);

public Q_SLOTS:
    // A clean load replaces the rows with the first page; otherwise the next page is appended.
    // The result succeeds once the page is merged and fails when the server refused it, did not
    // answer in time, or there was no session to ask.
    AsyncResult* loadTaskList(bool clean = true);
    AsyncResult* requestMoreData();
    // Empties the model; the request offset stays.
    void clear();
    // Views re-read the row; an invalid index does nothing.
    void refreshIndex(int index);

Q_SIGNALS:
    // Once idle after a load, whether its answer came or not.
    void taskListLoaded();
    void filterChanged();
    void modeChanged();

protected Q_SLOTS:
    void onTaskList(const QJsonArray& objects, bool clean);
    void subscribePushEvents();
    void onPushTaskactiveStateChanged(const QString& taskGuid, bool activeState);

protected:
    void onSessionChanged() override;

private:
    // Sends one page from offset now; result finishes with the page that ends the load.
    void sendPage(bool clean, int offset, AsyncResult* result);
    void onPage(const QJsonArray& objects, int moreData, bool clean, int offset, int pageSize, AsyncResult* result);
    void mergeCleanPage(const QStringList& guids);
    void appendPage(const QStringList& guids);
    void onPushTaskCreated(const QString& taskGuid, const QString& requestUserGuid);
    void onConfigLoaded();
    void onLoggedIn();
    void releasePushClient();

    QPointer<AppServer::TaskClient> m_pushClient;
    GenericModel<TaskListDataItem>* m_model = nullptr;
    InactiveTasksFilter* m_inactiveTasks = nullptr;
    TaskFinderConfig* m_config = nullptr;
    QString m_filter;
    QStringList m_filterTagNames;
    QStringList m_filterUserGuids;
    TaskSemantics::FinderMode m_mode = TaskSemantics::UnconfiguredFinder;
    int m_requestOffset = 0;
};
