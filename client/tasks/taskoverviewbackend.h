#pragma once

#include "session/sessionobject.h"
#include "framework/tasksemantics.h"

#include <QColor>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QVariant>

class ActiveTagsBackend;
class AsyncResult;
class DateTimeEvent;
class DirtyObject;
class UserReference;

// The editable core of one task as the editor and the task's header card show it: name,
// status, priority, description, colour, private flag, responsible user, project and branch,
// estimates, planning dates and tags, with a few read-only facts (creation, start and finish,
// status history, invoices and offers).
//
// load() reads it with three requests (properties, the two planning dates, the tags). save()
// writes it in a fixed chain: a new project named by newProjectName, the tags, the changed
// planning dates, the properties, and last the task's place in its project's work breakdown.
// A save succeeds only on what the server confirmed: every stage waits for its answer, and a
// refused or unanswered stage fails the whole result (the chain still goes on after failed
// tags or dates, and ends at a failed new project or failed properties). The result's error is
// the response code of the first refusal (ResponseText reads it out), or a German text where
// the refusal came as one (a work-breakdown refusal, a blank name). Only a successful save
// cleans the dirty state, so a failed one leaves every typed value in place for a retry.
//
// Changes made while the backend is busy (loading or saving) never make it dirty.
//
// GUI thread only.
class TaskOverviewBackend : public SessionObject
{
    Q_OBJECT
    /// The task shown; null for a new, never-stored one.
    Q_PROPERTY(QString loadedGuid READ loadedGuid NOTIFY loadedGuidChanged FINAL)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged FINAL)
    /// The display id; never saved.
    Q_PROPERTY(int taskId READ taskId WRITE setTaskId NOTIFY taskIdChanged FINAL)
    Q_PROPERTY(TaskSemantics::Status status READ status WRITE setStatus NOTIFY statusChanged FINAL)
    Q_PROPERTY(TaskSemantics::Priority priority READ priority WRITE setPriority NOTIFY priorityChanged FINAL)
    /// The creation time as NativeUtils::prettyPrintTimestamp words it.
    Q_PROPERTY(QString creationDate READ creationDate NOTIFY creationDateChanged FINAL)
    /// The description, Markdown.
    Q_PROPERTY(QString annotation READ annotation WRITE setAnnotation NOTIFY annotationChanged FINAL)
    /// Always Task.
    Q_PROPERTY(TaskSemantics::Type taskType READ taskType NOTIFY taskTypeChanged FINAL)
    /// Empty while the task belongs to no project.
    Q_PROPERTY(QString projectGuid READ projectGuid WRITE setProjectGuid NOTIFY projectGuidChanged FINAL)
    /// Visible to its creator only.
    Q_PROPERTY(bool privateObject READ privateObject WRITE setPrivateObject NOTIFY privateObjectChanged FINAL)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged FINAL)
    Q_PROPERTY(ActiveTagsBackend* activeTags READ activeTags CONSTANT FINAL)
    Q_PROPERTY(UserReference* responsibleUser READ responsibleUser CONSTANT FINAL)
    Q_PROPERTY(UserReference* creatorUser READ creatorUser CONSTANT FINAL)
    /// Dirty while a field, a planning date or the tags differ from what was loaded or saved.
    Q_PROPERTY(DirtyObject* dirtyObject READ dirtyObject CONSTANT FINAL)
    Q_PROPERTY(DateTimeEvent* estimatedStartDate READ estimatedStartDate CONSTANT FINAL)
    Q_PROPERTY(DateTimeEvent* dueDate READ dueDate CONSTANT FINAL)
    /// Seconds; never negative.
    Q_PROPERTY(int estimatedDuration READ estimatedDuration WRITE setEstimatedDuration NOTIFY
                   estimatedDurationChanged FINAL)
    /// Null while the task has not been started.
    Q_PROPERTY(QString startDateTimeText READ startDateTimeText NOTIFY startDateTimeChanged FINAL)
    /// Null while the task has not been finished.
    Q_PROPERTY(QString finishDateTimeText READ finishDateTimeText NOTIFY finishDateTimeChanged FINAL)
    /// The logged-in user follows the task; neither dirties nor is saved here (the editor
    /// subscribes).
    Q_PROPERTY(bool subscribed READ subscribed WRITE setSubscription NOTIFY subscribedChanged FINAL)
    /// -1 for none.
    Q_PROPERTY(int estimatedEffort READ estimatedEffort WRITE setEstimatedEffort NOTIFY estimatedEffortChanged
                   FINAL)
    Q_PROPERTY(QJsonArray invoiceGuids READ invoiceGuids NOTIFY invoiceGuidsChanged FINAL)
    Q_PROPERTY(QJsonArray invoicedByGuids READ invoicedByGuids NOTIFY invoicedByGuidsChanged FINAL)
    Q_PROPERTY(QJsonArray offerGuids READ offerGuids NOTIFY offerGuidsChanged FINAL)
    Q_PROPERTY(QJsonArray offeredByGuids READ offeredByGuids NOTIFY offeredByGuidsChanged FINAL)
    /// {"guid", "name"} of the work-breakdown branch; a view may write {"name"} alone.
    Q_PROPERTY(QJsonObject branch READ branch WRITE setBranch NOTIFY branchChanged FINAL)
    /// A project to create by this name on save, while projectGuid is empty.
    Q_PROPERTY(QString newProjectName READ newProjectName WRITE setNewProjectName NOTIFY newProjectNameChanged
                   FINAL)
    /// In the logged-in user's active list; not saved here.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged FINAL)
    Q_PROPERTY(QJsonArray statusHistory READ statusHistory NOTIFY statusHistoryChanged FINAL)

public:
    explicit TaskOverviewBackend(QObject* parent = nullptr);
    ~TaskOverviewBackend() override;

    QString loadedGuid() const { return m_loadedGuid; }
    QString name() const { return m_name; }
    int taskId() const { return m_taskId; }
    TaskSemantics::Status status() const { return m_status; }
    TaskSemantics::Priority priority() const { return m_priority; }
    QString creationDate() const;
    QDateTime creationDateTime() const { return m_creationDateTime; }
    QString annotation() const { return m_annotation; }
    TaskSemantics::Type taskType() const { return TaskSemantics::Task; }
    QString projectGuid() const { return m_projectGuid; }
    bool privateObject() const { return m_privateObject; }
    QColor color() const { return m_color; }
    ActiveTagsBackend* activeTags() const { return m_activeTags; }
    UserReference* responsibleUser() const { return m_responsibleUser; }
    UserReference* creatorUser() const { return m_creatorUser; }
    DirtyObject* dirtyObject() const { return m_dirtyObject; }
    DateTimeEvent* estimatedStartDate() const { return m_estimatedStartDate; }
    DateTimeEvent* dueDate() const { return m_dueDate; }
    int estimatedDuration() const { return m_estimatedDuration; }
    QDateTime startDateTime() const { return m_startDateTime; }
    QDateTime finishDateTime() const { return m_finishDateTime; }
    QString startDateTimeText() const;
    QString finishDateTimeText() const;
    bool subscribed() const { return m_subscribed; }
    int estimatedEffort() const { return m_estimatedEffort; }
    QJsonArray invoiceGuids() const { return m_invoiceGuids; }
    QJsonArray invoicedByGuids() const { return m_invoicedByGuids; }
    QJsonArray offerGuids() const { return m_offerGuids; }
    QJsonArray offeredByGuids() const { return m_offeredByGuids; }
    QJsonObject branch() const { return m_branch; }
    QString newProjectName() const { return m_newProjectName; }
    bool active() const { return m_active; }
    QJsonArray statusHistory() const { return m_statusHistory; }
    // The guids of the task's subscribers as loaded, or as the editor sets them before a save;
    // saved as the property "subscribedUsers".
    QJsonArray subscribedUsers() const { return m_subscribedUsers; }
    void setSubscribedUsers(const QJsonArray& users) { m_subscribedUsers = users; }
    // The task's parent as loaded: {"type", "guid"}.
    QJsonObject parentObject() const { return m_parent; }

    void setName(const QString& name);
    void setTaskId(int taskId);
    void setStatus(TaskSemantics::Status status);
    void setPriority(TaskSemantics::Priority priority);
    void setAnnotation(const QString& annotation);
    void setProjectGuid(const QString& guid);
    void setPrivateObject(bool privateObject);
    void setColor(const QColor& color);
    void setColorFromString(const QString& text);
    QString colorAsString() const;
    // A negative value is ignored.
    void setEstimatedDuration(int seconds);
    void setSubscription(bool subscribed);
    // -1 for none.
    void setEstimatedEffort(int effort);
    // Replaces the branch when the guid differs, or, for the same (or no) guid, when the name
    // differs; so {"name"} alone picks a branch by name in the same project.
    void setBranch(const QJsonObject& branch);
    void setNewProjectName(const QString& name);
    void setActive(bool active);
    void setStartDateTime(const QDateTime& dateTime);
    void setFinishDateTime(const QDateTime& dateTime);
    void setInvoiceGuids(const QJsonArray& guids);
    void setInvoicedByGuids(const QJsonArray& guids);
    void setOfferGuids(const QJsonArray& guids);
    void setOfferedByGuids(const QJsonArray& guids);
    void setStatusHistory(const QJsonArray& history);

    // The editor's hand-over of the task guid (also once it created the task): the tags are
    // saved under it, and a null guid marks a new, untouched task.
    void setLoadedGuid(const QString& guid);

public Q_SLOTS:
    // The result of the load under way when there is one (another guid is then ignored). Fails
    // without session ("session nullptr") and when a request is refused or unanswered.
    AsyncResult* load(const QString& guid);
    // The result of the save under way when there is one. A blank name fails at once and sends
    // nothing.
    AsyncResult* save();
    void refresh();
    // Empties the editor for a new task.
    void clear();

Q_SIGNALS:
    void loadedGuidChanged();
    void nameChanged();
    void taskIdChanged();
    void statusChanged();
    void priorityChanged();
    void creationDateChanged();
    void annotationChanged();
    void taskTypeChanged();
    void projectGuidChanged();
    void privateObjectChanged();
    void colorChanged();
    void estimatedDurationChanged();
    void startDateTimeChanged();
    void finishDateTimeChanged();
    void subscribedChanged();
    void estimatedEffortChanged();
    void invoiceGuidsChanged();
    void invoicedByGuidsChanged();
    void offerGuidsChanged();
    void offeredByGuidsChanged();
    void branchChanged();
    void newProjectNameChanged();
    void activeChanged();
    void statusHistoryChanged();
    // After every load, whatever its outcome.
    void loaded();

protected Q_SLOTS:
    void onGetTaskProperties(const QJsonArray& objects);
    void onGetEstimatedStartDate(const QJsonObject& event);
    void onGetDueDate(const QJsonObject& event);
    // The dirty rule: a change counts only while the backend is idle.
    void modified();

protected:
    void onSessionChanged() override;

private:
    void runLoad(AsyncResult* result, const QString& guid);
    void applyProperties(const QJsonObject& task);

    // The save chain; each stage hands its outcome on to the next.
    void runSave(AsyncResult* result);
    void saveNewProject(AsyncResult* result);
    void saveTags(AsyncResult* result, const QString& targetProject);
    void saveDates(AsyncResult* result, const QString& targetProject);
    void saveProperties(AsyncResult* result, const QString& targetProject);
    void savePlacement(AsyncResult* result, const QString& targetProject);
    QJsonObject placementDocument(const QString& targetProject) const;
    // Marks the save failed with its first error; the chain may go on.
    void failStage(AsyncResult* result, const QVariant& error);
    // Ends the save: success only when no stage failed.
    void finishSave(AsyncResult* result);

    void onLoggedIn();
    void setLoggedInUsers();

    ActiveTagsBackend* m_activeTags = nullptr;
    DirtyObject* m_dirtyObject = nullptr;
    UserReference* m_responsibleUser = nullptr;
    UserReference* m_creatorUser = nullptr;
    DateTimeEvent* m_estimatedStartDate = nullptr;
    DateTimeEvent* m_dueDate = nullptr;

    QString m_loadedGuid;
    QString m_name;
    QString m_annotation;
    QString m_projectGuid;
    int m_taskId = 0;
    TaskSemantics::Status m_status = TaskSemantics::Open;
    TaskSemantics::Priority m_priority = TaskSemantics::Normal;
    QDateTime m_creationDateTime;
    // Invalid and transparent until a load or the user sets one.
    QColor m_color;
    QDateTime m_startDateTime;
    QDateTime m_finishDateTime;
    int m_estimatedDuration = 0;
    bool m_privateObject = false;
    bool m_subscribed = false;
    int m_estimatedEffort = -1;
    QJsonArray m_invoiceGuids;
    QJsonArray m_invoicedByGuids;
    QJsonArray m_offerGuids;
    QJsonArray m_offeredByGuids;
    QJsonArray m_subscribedUsers;
    QJsonArray m_statusHistory;
    QJsonObject m_branch;
    QJsonObject m_loadedBranch;
    QJsonObject m_parent;
    QString m_newProjectName;
    bool m_active = false;

    QPointer<AsyncResult> m_pendingLoad;
    QPointer<AsyncResult> m_pendingSave;
    // Whether a stage of the save under way failed.
    bool m_saveFailed = false;
};
