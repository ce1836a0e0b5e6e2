#pragma once

#include "framework/genericmodel.h"
#include "session/sessionobject.h"
#include "tasks/activetaskitem.h"
#include "framework/tasksemantics.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>

class AbstractSettings;
class AsyncResult;
class FileListBackend;
class OpenTask;
class SectionedActiveTasksFilter;

namespace AppServer {
class ActionClient;
class LinkClient;
class ProjectClient;
class TaskClient;
class WbsClient;
} // namespace AppServer

// The tasks the logged-in user has set active, one ActiveTaskItem per task, grouped by root
// project: sorted by root project name, or by the user's latest changes (the most recently
// changed project first, and in it the most recently changed task). Rows collapsed by the user
// are kept in the settings document "ActiveTasks" as {"collapsed": [task guid, ...]}. Reloads
// when a push concerns a listed task, one of its ancestors or its root project; rows stay, go or
// are created by guid, never rebuilt wholesale.
//
// Deferred tasks are not listed: the server's active mode answers every status, and the rows
// whose status was not asked for are dropped.
//
// Busy while any row loads its content and while one of its requests is pending. GUI thread only.
class ActiveTasksListBackend : public SessionObject
{
    Q_OBJECT
    /// Every listed task in display order; roles are ActiveTaskItem's properties.
    Q_PROPERTY(GenericModelBase* model READ model CONSTANT FINAL)
    /// What the view shows: the filled rows matching the filter, sectioned by "rootProjectName".
    Q_PROPERTY(QSortFilterProxyModel* sectionedModel READ sectionedModel CONSTANT FINAL)
    /// Bound to the local setting sortActiveTasksByModifiedTime; a change reloads.
    Q_PROPERTY(bool sortByLastModified READ sortByLastModified WRITE setSortByLastModified NOTIFY
                   sortByLastModifiedChanged FINAL)
    /// Whether rows made from now on load their tags.
    Q_PROPERTY(bool loadTags READ loadTags WRITE setLoadTags NOTIFY loadTagsChanged FINAL)
    /// Whether rows made from now on load their checklists.
    Q_PROPERTY(bool loadActions READ loadActions WRITE setLoadActions NOTIFY loadActionsChanged FINAL)
    /// Part of a task name, case aside; empty shows every row.
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged FINAL)

public:
    explicit ActiveTasksListBackend(QObject* parent = nullptr);
    ~ActiveTasksListBackend() override;

    GenericModelBase* model() const { return m_model; }
    GenericModel<ActiveTaskItem>* items() const { return m_model; }
    QSortFilterProxyModel* sectionedModel() const;
    bool sortByLastModified() const { return m_sortByLastModified; }
    bool loadTags() const { return m_loadTags; }
    bool loadActions() const { return m_loadActions; }
    QString filter() const;

    void setSortByLastModified(bool on);
    void setLoadTags(bool on);
    void setLoadActions(bool on);
    void setFilter(const QString& text);

    // Succeeds once a list answer after the server's confirmation is applied; fails on a
    // refusal or a timeout. Setting a task inactive forgets that its row was collapsed.
    Q_INVOKABLE AsyncResult* setTaskActive(const QString& taskGuid, bool activeState);
    // Creates a task from the quick input (keys "name", "projectGuid", "projectName", "branch",
    // "tags", "users", "color"): a new project first when only a name is given, then the task,
    // placed under the branch, set active and tracked under its first non-empty tag. Succeeds
    // only when all of that happened; fails with "Access denied" without the right to write
    // tasks, and at the first step that fails, with that step's error (what was created stays,
    // but no task is made when its new project was refused).
    Q_INVOKABLE AsyncResult* createTask(const QJsonObject& props);
    // Succeeds on the server's confirmation; the row follows with the reload the change pushes.
    Q_INVOKABLE AsyncResult* setTaskStatus(const QString& taskGuid, TaskSemantics::Status statusValue);
    Q_INVOKABLE bool isTaskActive(const QString& taskGuid) const;
    // Null until the first list answer after a clear.
    Q_INVOKABLE ActiveTaskItem* findActiveTask(const QString& taskGuid) const;
    // The row in model (not in sectionedModel); -1 when absent.
    Q_INVOKABLE int indexOfActiveTask(ActiveTaskItem* item) const;
    // The guids of sectionedModel's rows, in its order.
    Q_INVOKABLE QJsonArray sectionedTaskGuids() const;

public Q_SLOTS:
    // Empties the list (the collapsed rows are kept) and loads again when logged in.
    void clear();
    // Succeeds when the answer is applied; fails on a refusal, a timeout or a lost connection.
    AsyncResult* load();
    void subscribePushEvents();
    void onTaskList(const QJsonArray& objects, AsyncResult* reply);
    void onPushTaskactiveStateChanged(const QString& taskGuid, bool activeState);
    void onPushTaskModified(const QString& taskGuid, const QString& requestUserGuid);
    void onPushProjectModified(const QString& projectGuid, const QString& requestUserGuid);
    void onPushActionModified(const QString& guid, const QString& requestUserGuid, const QString& parentObjGuid);
    void onTaskCollapsedUpdated();
    void saveCollapsedGuids();
    void onAncestryChanged(const QString& guid, const QStringList& oldParents, const QStringList& newParents);
    void onLinksChanged(const QString& src, const QStringList& changes, const QString& requestUser);
    void onWbsSaved(const QJsonObject& wbsTree, const QString& requestUserGuid);

Q_SIGNALS:
    void refreshDone();
    // Once the list is reloaded and idle.
    void activeChanged(const QString& taskGuid, bool active);
    void statusChanged(const QString& taskGuid, TaskSemantics::Status status);
    // Every "TaskModified" push, listed task or not.
    void taskModified(const QString& taskGuid);
    // The collapsed rows were read from the settings document and applied.
    void loaded();
    void saved();
    void timeTrackingActiveChanged(const QString& taskGuid, bool active, const QString& trackedContextGuid,
                                   const QString& trackedEffortGuid);
    // Exactly one row became visible by a list answer, once every row has loaded; the index is
    // its row in sectionedModel.
    void newSingleItemAtIndex(int index);
    void requestTimeTrackingStop(ActiveTaskItem* activeTask, bool wantClose = false);
    void sortByLastModifiedChanged();
    void filterChanged();
    void loadTagsChanged();
    void loadActionsChanged();

protected:
    void onSessionChanged() override;

private:
    ActiveTaskItem* makeTaskItem(const QString& guid);
    // Sorts the answer's guids as the view shows them.
    QStringList sortedGuids(const QJsonArray& objects, QHash<QString, QJsonObject>* byGuid) const;
    QSet<QString> visibleGuids() const;
    void resetRows();
    void onLoggedIn();
    void applyCollapsedDocument(const QJsonDocument& document);
    void releasePushClients();
    void createTaskInProject(AsyncResult* result, const QJsonObject& props, const QString& projectGuid);
    void saveNewTask(AsyncResult* result, OpenTask* editor, const QJsonObject& props);
    // Puts the quick input's "inline" and "url" attachments into files; the German text of the
    // first that could not be added, empty when all were.
    static QString addAttachments(FileListBackend* files, const QJsonArray& attachments);
    void activateNewTask(AsyncResult* result, const QString& taskGuid, const QJsonObject& props);

    GenericModel<ActiveTaskItem>* m_model = nullptr;
    SectionedActiveTasksFilter* m_sectioned = nullptr;
    AbstractSettings* m_settings = nullptr;
    QSet<QString> m_collapsedGuids;
    QMap<QString, QPointer<ActiveTaskItem>> m_itemsByGuid;
    QPointer<AppServer::TaskClient> m_taskPushes;
    QPointer<AppServer::ActionClient> m_actionPushes;
    QPointer<AppServer::LinkClient> m_linkPushes;
    QPointer<AppServer::WbsClient> m_wbsPushes;
    QPointer<AppServer::ProjectClient> m_projectPushes;
    QSet<QString> m_watchedGuids;
    QSet<QString> m_rootProjectGuids;
    bool m_sortByLastModified = false;
    bool m_loadTags = true;
    bool m_loadActions = true;
};
