#pragma once

#include "tasks/taskserver.h"

#include <QJsonArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

namespace AppServer {

class PushProtocol;
class Session;

// The rules that run before a task's status, responsible user or subscribers change: start and
// finish stamps, the status notices to the subscribers, the pending walk over the projects above
// the task, the assignment notice and the subscription pushes.
//
// Works inside its caller's transaction and never opens one: every row it writes commits or
// rolls back with the caller's change, and its pushes and messages are queued into the caller's
// ServerFunction::PushBatch, so they leave only after the commit. Call it only for a task that
// passed the caller's checks, before the new value is written (each rule reads the old value).
// The acting user is the session's user; it never receives a notice. A plain value made on the
// stack per use; holds only the session (not owned).
class TaskServer::SharedFunctionality
{
public:
    // Builds the push that announces a project's own change, for the project's subscribers; the
    // caller takes it over. Null when it cannot be built.
    using ProjectModifiedPush =
        std::function<PushProtocol*(const QString& projectGuid, const QString& requestUserGuid)>;

    explicit SharedFunctionality(Session* session);

    // The projects stand above the tasks and name their own pushes, so ProjectServer hands its
    // "ProjectModified" in when a session registers it (the same for every session: a later
    // call only replaces it by its equal). Until then the pending walk writes the projects
    // above a task but announces none of them. Any thread.
    static void setProjectModifiedPush(ProjectModifiedPush build);

    // newStatus is a status name. Open to pending or closed stamps "startDate" and notifies
    // "Gestartet"; closed (from anything, closed included) stamps "finishDate" and notifies
    // "Abgeschlossen"; leaving closed notifies "Wieder geöffnet"; pending sets every project on
    // the first-parent chain above the task to pending. False when a write failed: the caller
    // must fail and roll back its change.
    bool handleBeforeStatusChange(const QString& taskGuid, const QString& newStatus) const;
    // newResponsibleUser is a user guid or empty. Tells a new responsible user other than the
    // acting user by message; a failed message is logged and does not stop the change.
    bool handleBeforeResponsibleUserChange(const QString& taskGuid, const QString& newResponsibleUser) const;
    // newSubscribers is the complete new list of user guids. Queues "TaskModifiedSubscription"
    // with "subscriptionState" true for the added users and false for the removed ones; a push
    // with nobody to receive it is not queued.
    bool handleBeforeSubscribedUsersChange(const QString& taskGuid, const QJsonArray& newSubscribers) const;

private:
    // The status notice "<word> von <first> <last> (@<user>)" to the subscribers of the task and
    // of the objects above it, created by the task.
    void notifyStatus(const QString& taskGuid, const QString& statusWord) const;
    // Every project on the task's first-parent chain that is not pending becomes pending,
    // touched and announced ("ProjectModified"); false when a write failed.
    bool setProjectsAbovePending(const QString& taskGuid) const;
    void queueProjectModifiedPush(const QString& projectGuid) const;
    // "TaskModifiedSubscription" for users only; nothing when users is empty.
    void queueSubscriptionPush(const QString& taskGuid, bool subscribed, const QStringList& users) const;

    // Guards s_projectModifiedPush, which session threads set and read at once; never held
    // while it runs.
    static std::mutex s_projectModifiedPushLock;
    static ProjectModifiedPush s_projectModifiedPush;

    Session* m_session;
};

} // namespace AppServer
