#pragma once

#include "session/sessionobject.h"
#include "timetracking/timelinefill.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>

class AsyncResult;
class DirtyObject;
class FileListBackend;
class LinksBackend;
class MailListBackend;
class ProjectOverviewBackend;
class RecentActivityBackend;
class TimeEffortBackend;
class TimelineBackend;
class WbsLineTree;

namespace AppServer {
class MailClient;
class ProjectClient;
}

// The editor of one project: the overview, the project links, the subscribers, the tasks in
// the project, the related-message links, the time efforts and the work-breakdown tree, loaded
// and saved as one unit with their busy and dirty states joined. Also the way to create a
// project by name without a page: a fresh editor gets the overview's name, save() creates the
// project and then writes the overview, and projectGuid names the new project.
//
// A project counts as new while the editor has no project guid: a save that created the project
// but could not write its values keeps the guid, so saving again writes them and creates no
// second project; so does an editor whose load failed. A save succeeds only when every part it
// wrote was confirmed by the server; otherwise the result carries the first refusal (a response
// code, or the server's German reason) and the parts that failed stay dirty with the typed
// values.
//
// The messages related to the project are listed with it (they do not count for the dirty
// state) and follow new messages about it live.
//
// Pushes never overwrite typed values: a change of the project by anyone reloads a clean editor
// and shows another user's change as the other-modify notice in a dirty one; a change of the
// work breakdown reloads, once idle, each part that is clean and leaves the dirty ones as they
// are.
//
// GUI thread only.
class OpenProject : public SessionObject
{
    Q_OBJECT
    Q_PROPERTY(ProjectOverviewBackend* overviewBackend READ overviewBackend CONSTANT FINAL)
    /// The projects that block this one.
    Q_PROPERTY(LinksBackend* blockingProjects READ blockingProjects CONSTANT FINAL)
    /// The projects this one blocks.
    Q_PROPERTY(LinksBackend* blockedProjects READ blockedProjects CONSTANT FINAL)
    Q_PROPERTY(LinksBackend* childProjects READ childProjects CONSTANT FINAL)
    Q_PROPERTY(LinksBackend* parentProjects READ parentProjects CONSTANT FINAL)
    /// Saved with the overview as the project's subscriber list.
    Q_PROPERTY(LinksBackend* subscribedUsers READ subscribedUsers CONSTANT FINAL)
    Q_PROPERTY(LinksBackend* tasksInProject READ tasksInProject CONSTANT FINAL)
    /// The files of the project and, in sections, of the tasks below it; saved with the project.
    Q_PROPERTY(FileListBackend* filesBackend READ filesBackend CONSTANT FINAL)
    /// The messages related to the project, newest first; shown only.
    Q_PROPERTY(MailListBackend* relatedMails READ relatedMails CONSTANT FINAL)
    /// Shown only; does not count for the dirty state.
    Q_PROPERTY(TimeEffortBackend* timeEffortBackend READ timeEffortBackend CONSTANT FINAL)
    Q_PROPERTY(WbsLineTree* wbsLineTree READ wbsLineTree CONSTANT FINAL)
    /// The project edited; empty for a new one.
    Q_PROPERTY(QString projectGuid READ projectGuid WRITE setProjectGuid NOTIFY projectGuidChanged FINAL)
    /// Dirty while any part is.
    Q_PROPERTY(DirtyObject* dirtyObject READ dirtyObject CONSTANT FINAL)
    /// The editor itself, for delegates.
    Q_PROPERTY(OpenProject* object READ object CONSTANT FINAL)
    /// The logged-in user may write the project; true until a load tells otherwise.
    Q_PROPERTY(bool writeAccess READ writeAccess NOTIFY writeAccessChanged FINAL)
    /// What tabs and lists of unsaved editors show: "#number name", the name of a project not
    /// stored yet, or "Neues Projekt".
    Q_PROPERTY(QString title READ title NOTIFY titleChanged FINAL)
    /// The timeline gives each task its own lane in a person's row.
    Q_PROPERTY(bool expandTasks READ expandTasks WRITE setExpandTasks NOTIFY expandTasksChanged FINAL)
    /// The recent-activity list shows not all days of the project's efforts yet.
    Q_PROPERTY(bool hasMoreRecentActivities READ hasMoreRecentActivities NOTIFY hasMoreRecentActivitiesChanged
                   FINAL)

public:
    explicit OpenProject(QObject* parent = nullptr);
    ~OpenProject() override;

    ProjectOverviewBackend* overviewBackend() const { return m_overview; }
    LinksBackend* blockingProjects() const { return m_blockingProjects; }
    LinksBackend* blockedProjects() const { return m_blockedProjects; }
    LinksBackend* childProjects() const { return m_childProjects; }
    LinksBackend* parentProjects() const { return m_parentProjects; }
    LinksBackend* subscribedUsers() const { return m_subscribedUsers; }
    LinksBackend* tasksInProject() const { return m_tasksInProject; }
    FileListBackend* filesBackend() const { return m_files; }
    // The links to messages; saved with the project.
    LinksBackend* mailLinks() const { return m_mailLinks; }
    MailListBackend* relatedMails() const { return m_relatedMails; }
    TimeEffortBackend* timeEffortBackend() const { return m_timeEfforts; }
    WbsLineTree* wbsLineTree() const { return m_wbsLineTree; }
    QString projectGuid() const { return m_projectGuid; }
    // Hands the guid to every part; an empty guid marks a new, untouched project.
    void setProjectGuid(const QString& guid);
    DirtyObject* dirtyObject() const { return m_dirtyObject; }
    OpenProject* object() { return this; }
    bool writeAccess() const { return m_writeAccess; }
    QString title() const;
    bool expandTasks() const { return m_expandTasks; }
    void setExpandTasks(bool expand);
    bool hasMoreRecentActivities() const { return m_hasMoreRecentActivities; }
    void setHasMoreRecentActivities(bool hasMore);

    // A schedule row when the project has a start or due date, and one row per person who
    // booked time on the project's tasks; filled again after every load of the efforts and
    // every change of the plan.
    Q_INVOKABLE void populateTimeline(TimelineBackend* timeline);
    // The next seven days of efforts, or, unless loadMore, the first seven after emptying the
    // list; the list is filled afresh after every load of the efforts.
    Q_INVOKABLE void populateRecentActivity(RecentActivityBackend* activity, bool loadMore = false);

public Q_SLOTS:
    // Loads the project once the editor is idle; while a load of the same project is pending
    // every call returns its result, and a load of another project starts once the pending one
    // has ended. An empty guid finishes at once without success, and so does a load that finds
    // no session when it starts. Fails when the overview could not be read.
    AsyncResult* load(const QString& guid);
    AsyncResult* load();
    void refresh();
    // Drops the unsaved changes: reloads a stored project, empties a new one.
    void discard();
    // Creates the project first when it is new; emits modified() after a successful save of a
    // stored project, created() after every save that created one (the values may still have
    // failed: the editor then holds the new guid and saves them into it). A blank name fails at
    // once with the overview's text and sends nothing.
    AsyncResult* save();
    // Nothing while busy.
    void clear();
    // The logged-in user follows the project or stops. The result succeeds on the server's
    // confirmation; the editor itself changes with the server's push.
    AsyncResult* setSubscription(bool subscribed);
    // A pending subscriber, saved with the project; a subscriber flagged for removal stays
    // instead. Nothing for an empty guid or a user already listed.
    void addSubscriber(const QString& userGuid);
    void unsubscribePushEvents();

Q_SIGNALS:
    void projectGuidChanged();
    void loaded();
    void created();
    void modified();
    void cleared();
    void writeAccessChanged();
    void titleChanged();
    void expandTasksChanged();
    void hasMoreRecentActivitiesChanged();

protected Q_SLOTS:
    void onEntityModified(const QString& guid, const QString& requestUserGuid);
    void onProjectSubscriptionChanged(const QString& guid, bool subscriptionState);
    void onPushMailCreated(const QString& guid, const QString& srcMailGuid, const QString& relatedObjGuid);
    void subscribePushEvents();
    void onFileInWbsChangedRemotely(const QString& requestUserGuid);

protected:
    void onSessionChanged() override;

private:
    // The lists a save writes and a load reads.
    QList<LinksBackend*> projectLinks() const;
    QList<LinksBackend*> allLinks() const;
    void startLoad(AsyncResult* result, const QString& guid);
    void loadWriteAccess(const QString& guid);
    void loadParts(const QString& guid);
    void fillSubscribedUsers();
    // Succeeds with the new project's guid as the result.
    AsyncResult* createEntity();
    // Succeeds when every part it wrote was confirmed.
    AsyncResult* saveEntity();
    void finishSave(AsyncResult* step, AsyncResult* result, bool creation);
    void onWbsChangedRemotely(const QString& requestUserGuid);
    void reloadCleanParts();
    void onLoggedIn();
    void releasePushClient();
    void subscribeMailPushes();
    // Fills the remembered timeline and recent-activity list again.
    void repopulate();
    void onPlanChanged();
    // Widens range.
    void addScheduleRow(TimelineBackend* timeline, const QDateTime& now, TimelineFill::Range& range);

    ProjectOverviewBackend* m_overview = nullptr;
    LinksBackend* m_blockingProjects = nullptr;
    LinksBackend* m_blockedProjects = nullptr;
    LinksBackend* m_childProjects = nullptr;
    LinksBackend* m_parentProjects = nullptr;
    LinksBackend* m_subscribedUsers = nullptr;
    LinksBackend* m_tasksInProject = nullptr;
    LinksBackend* m_mailLinks = nullptr;
    MailListBackend* m_relatedMails = nullptr;
    FileListBackend* m_files = nullptr;
    TimeEffortBackend* m_timeEfforts = nullptr;
    WbsLineTree* m_wbsLineTree = nullptr;
    DirtyObject* m_dirtyObject = nullptr;
    QString m_projectGuid;
    bool m_writeAccess = true;
    bool m_partsReloadWaiting = false;
    QPointer<AsyncResult> m_pendingLoad;
    QString m_pendingLoadGuid;
    QPointer<AppServer::ProjectClient> m_pushClient;
    QPointer<AppServer::MailClient> m_mailPushClient;
    QPointer<TimelineBackend> m_timeline;
    QPointer<RecentActivityBackend> m_activity;
    bool m_expandTasks = false;
    bool m_hasMoreRecentActivities = false;
};
