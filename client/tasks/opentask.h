#pragma once

#include "session/sessionobject.h"
#include "timetracking/timelinefill.h"

#include <QDateTime>
#include <QPointer>
#include <QString>

class ActionListBackend;
class AsyncResult;
class DirtyObject;
class FileListBackend;
class LinksBackend;
class MailItem;
class MailListBackend;
class RecentActivityBackend;
class TaskOverviewBackend;
class TimeEffortBackend;
class TimelineBackend;
class WbsLineTree;

namespace AppServer {
class MailClient;
class TaskClient;
}

// The editor of one task: its core (the overview), the task links, the subscribed users, the
// checklist actions and the time efforts, loaded in a fixed order and saved as one unit.
//
// A task counts as new while the editor has no task guid: a save that created the task but
// could not write its values keeps the guid, so saving again writes them and creates no second
// task. A save succeeds only when the overview, the actions, every link list it wrote and a
// staged work breakdown were confirmed by the server; otherwise the result carries the first
// refusal's response code (ResponseText words it; the work breakdown gives the server's own
// reason) and the editor stays dirty with the typed values.
//
// The messages related to the task are listed with it (they do not count for the dirty state)
// and follow new messages about it live; the links to messages are saved with the task, which is
// how a task made from a message (loadFromMail) names that message.
//
// The task's files are saved with it: a file that did not reach the server fails the save and
// stays pending in the file list.
//
// The task's work breakdown (the tasks below it) loads before the subscribers and saves with the
// other parts; a change of it elsewhere reloads it while it holds no staged arrangement.
//
// Another user's change of the task shows the other-modify notice while the editor holds
// unsaved changes and reloads a clean editor; the user's own change (from another window)
// reloads only a clean editor.
//
// GUI thread only.
class OpenTask : public SessionObject
{
    Q_OBJECT
    /// The edited task; empty for a new one.
    Q_PROPERTY(QString taskGuid READ taskGuid WRITE setTaskGuid NOTIFY taskGuidChanged FINAL)
    /// The tasks that block this one.
    Q_PROPERTY(LinksBackend* blockingTasks READ blockingTasks CONSTANT FINAL)
    /// The tasks this one blocks.
    Q_PROPERTY(LinksBackend* blockedTasks READ blockedTasks CONSTANT FINAL)
    /// The task's child tasks.
    Q_PROPERTY(LinksBackend* childTasks READ childTasks CONSTANT FINAL)
    /// The task's parent tasks.
    Q_PROPERTY(LinksBackend* parentTasks READ parentTasks CONSTANT FINAL)
    /// Saved with the overview as the task's subscriber list.
    Q_PROPERTY(LinksBackend* subscribedUsers READ subscribedUsers CONSTANT FINAL)
    /// Name, status, dates, tags and the other fields.
    Q_PROPERTY(TaskOverviewBackend* overviewBackend READ overviewBackend CONSTANT FINAL)
    /// The task's attached files; saved with the task.
    Q_PROPERTY(FileListBackend* filesBackend READ filesBackend CONSTANT FINAL)
    /// The checklist.
    Q_PROPERTY(ActionListBackend* actionListBackend READ actionListBackend CONSTANT FINAL)
    /// Shown only; does not count for the dirty state.
    Q_PROPERTY(TimeEffortBackend* timeEffortBackend READ timeEffortBackend CONSTANT FINAL)
    /// The tasks below this one; its staged arrangement counts for the dirty state.
    Q_PROPERTY(WbsLineTree* wbsLineTree READ wbsLineTree CONSTANT FINAL)
    /// Dirty while the overview, the actions, a link list or the work breakdown is.
    Q_PROPERTY(DirtyObject* dirtyObject READ dirtyObject CONSTANT FINAL)
    /// The editor itself, for delegates.
    Q_PROPERTY(OpenTask* object READ object CONSTANT FINAL)
    /// The logged-in user may write the task; true until a load tells otherwise.
    Q_PROPERTY(bool writeAccess READ writeAccess NOTIFY writeAccessChanged FINAL)
    /// The messages related to the task, newest first; shown only.
    Q_PROPERTY(MailListBackend* relatedMails READ relatedMails CONSTANT FINAL)
    /// What lists of unsaved editors show: the task's name, or "Neue Aufgabe".
    Q_PROPERTY(QString title READ title NOTIFY titleChanged FINAL)
    /// The recent-activity list shows not all days of the task's efforts yet.
    Q_PROPERTY(bool hasMoreRecentActivities READ hasMoreRecentActivities NOTIFY hasMoreRecentActivitiesChanged
                   FINAL)

public:
    explicit OpenTask(QObject* parent = nullptr);
    ~OpenTask() override;

    // Makes TaskSemantics::makeOpenTask hand out editors of this class; program start-up calls it
    // with the QML types.
    static void installFactory();

    QString taskGuid() const { return m_taskGuid; }
    // Hands the guid to every part; a null guid marks a new, untouched task.
    void setTaskGuid(const QString& guid);
    LinksBackend* blockingTasks() const { return m_blockingTasks; }
    LinksBackend* blockedTasks() const { return m_blockedTasks; }
    LinksBackend* childTasks() const { return m_childTasks; }
    LinksBackend* parentTasks() const { return m_parentTasks; }
    LinksBackend* subscribedUsers() const { return m_subscribedUsers; }
    TaskOverviewBackend* overviewBackend() const { return m_overview; }
    FileListBackend* filesBackend() const { return m_files; }
    ActionListBackend* actionListBackend() const { return m_actions; }
    TimeEffortBackend* timeEffortBackend() const { return m_timeEfforts; }
    WbsLineTree* wbsLineTree() const { return m_wbsLineTree; }
    DirtyObject* dirtyObject() const { return m_dirtyObject; }
    MailListBackend* relatedMails() const { return m_relatedMails; }
    // The links to messages; saved with the task.
    LinksBackend* mailLinks() const { return m_mailLinks; }
    OpenTask* object() { return this; }
    bool writeAccess() const { return m_writeAccess; }
    QString title() const;
    bool hasMoreRecentActivities() const { return m_hasMoreRecentActivities; }
    void setHasMoreRecentActivities(bool hasMore);

    // One row per person who booked time on the task and, when the task has a plan (a start,
    // a due date, or a duration once time was booked), a schedule row; the timeline is filled
    // again after every load of the efforts and every change of the plan.
    Q_INVOKABLE void populateTimeline(TimelineBackend* timeline);
    // The next seven days of efforts, or, unless loadMore, the first seven after emptying the
    // list; the list is filled afresh after every load of the efforts.
    Q_INVOKABLE void populateRecentActivity(RecentActivityBackend* activity, bool loadMore = false);

public Q_SLOTS:
    // While a load of the same task is pending every call returns its result; a load of another
    // task starts once the pending one has ended. An empty guid or no session finishes at once
    // without success. Fails when the overview could not be read.
    AsyncResult* load(const QString& guid);
    // Creates the task first while it has no guid; emits created() or modified() on success. A
    // blank name fails at once with the overview's message and sends nothing.
    AsyncResult* save();
    void refresh();
    // Drops the unsaved changes: reloads a stored task, empties a new one.
    void discard();
    // Nothing while busy.
    void clear();
    // The logged-in user follows the task or stops; the server's push updates the editor.
    void setSubscription(bool subscribed);
    // A pending subscriber, saved with the task; a subscriber flagged for removal stays
    // instead. Nothing for an empty guid or a user already listed.
    void addSubscriber(const QString& userGuid);
    // Empties the editor into a new task made from the message: the message's tags, its sender
    // and the senders of its replies as subscribers, and a link to the message, all pending
    // until the user saves. The message is read at once; the editor is filled once it is idle.
    // Nothing for a null message.
    void loadFromMail(MailItem* mail);
    void unsubscribePushEvents();

Q_SIGNALS:
    void taskGuidChanged();
    void loaded();
    void created();
    void modified();
    void cleared();
    void writeAccessChanged();
    void titleChanged();
    void hasMoreRecentActivitiesChanged();

protected Q_SLOTS:
    void onTaskModified(const QString& guid, const QString& requestUserGuid);
    void onTaskSubscriptionChanged(const QString& guid, bool subscriptionState);
    void onWbsChangedRemotely(const QString& requestUserGuid);
    void onFileInWbsChangedRemotely(const QString& requestUserGuid);
    void onPushMailCreated(const QString& guid, const QString& srcMailGuid, const QString& relatedObjGuid);
    void subscribePushEvents();

protected:
    void onSessionChanged() override;

private:
    QList<LinksBackend*> taskLinks() const;
    // The lists a save writes: the task links and the links to messages.
    QList<LinksBackend*> savedLinks() const;
    // The task links, the links to messages and the subscribed users.
    QList<LinksBackend*> allLinks() const;
    void startLoad(AsyncResult* result, const QString& guid);
    void loadWriteAccess(const QString& guid);
    void loadParts(const QString& guid);
    void fillSubscribedUsers();
    // The reload a push about the task asked for, once the editor is idle: skipped when the
    // user changed something meanwhile.
    void reloadUnlessChanged(const QString& guid, const QString& requestUserGuid);
    // Succeeds with the new task's guid as the result.
    AsyncResult* createTask();
    // Succeeds when every part it wrote was confirmed.
    AsyncResult* saveTask();
    void finishPartsSave(AsyncResult* result, const QVariant& error, const QList<LinksBackend*>& savedLinks);
    void finishSave(AsyncResult* step, AsyncResult* result, void (OpenTask::*done)());
    void onLoggedIn();
    void releasePushClient();
    void subscribeMailPushes();
    // Fills the remembered timeline and recent-activity list again.
    void repopulate();
    void onPlanChanged();
    // Widens range.
    void addScheduleRow(TimelineBackend* timeline, const QDateTime& now, bool effortsShown, TimelineFill::Range& range);

    TaskOverviewBackend* m_overview = nullptr;
    LinksBackend* m_blockingTasks = nullptr;
    LinksBackend* m_blockedTasks = nullptr;
    LinksBackend* m_childTasks = nullptr;
    LinksBackend* m_parentTasks = nullptr;
    LinksBackend* m_subscribedUsers = nullptr;
    LinksBackend* m_mailLinks = nullptr;
    MailListBackend* m_relatedMails = nullptr;
    FileListBackend* m_files = nullptr;
    ActionListBackend* m_actions = nullptr;
    TimeEffortBackend* m_timeEfforts = nullptr;
    WbsLineTree* m_wbsLineTree = nullptr;
    DirtyObject* m_dirtyObject = nullptr;
    QString m_taskGuid;
    bool m_writeAccess = true;
    QPointer<AsyncResult> m_pendingLoad;
    QString m_pendingLoadGuid;
    // A change pushed while a load was under way waits for that load's end to be read.
    bool m_reloadAfterLoad = false;
    QPointer<AppServer::TaskClient> m_pushClient;
    QPointer<AppServer::MailClient> m_mailPushClient;
    QPointer<TimelineBackend> m_timeline;
    QPointer<RecentActivityBackend> m_activity;
    bool m_hasMoreRecentActivities = false;
};
