#pragma once

#include "framework/projectsemantics.h"
#include "session/sessionobject.h"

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

// The editable overview of one project: name, number, status, priority, annotation, private
// flag, colour, estimates, responsible user and creator, tags, planning dates, and the parent
// project it is to be attached to (in a branch), with read-only facts (creation, invoices,
// offers, status history). The editor owns one; a delegate showing a linked project makes its
// own and loads it.
//
// load() reads it with three requests (properties, the two planning dates, the tags). save()
// writes it in a fixed chain: tags, changed planning dates, properties, and last the attachment
// to the parent project. A save succeeds only on what the server confirmed: a refused or
// unanswered stage fails the whole result (the chain goes on after failed tags or dates, and
// ends at failed properties). The result's error is the response code of the first refusal
// (ResponseText reads it out), or a German text where the refusal came as one (a work-breakdown
// refusal, a blank name). Only a successful save cleans the dirty state, so a failed one leaves
// every typed value in place for a retry. The attachment is sent until the server confirmed it,
// then forgotten, so a later save does not pull the project back under that parent.
//
// Changes made while the backend is busy (loading or saving) never make it dirty; nor do the
// subscription flag and the branch, which travels only with an attachment.
//
// GUI thread only.
class ProjectOverviewBackend : public SessionObject
{
    Q_OBJECT
    /// The project shown; null until a project is named.
    Q_PROPERTY(QString loadedGuid READ loadedGuid NOTIFY loadedGuidChanged FINAL)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged FINAL)
    /// The display number; 0 for a project not loaded. Never saved.
    Q_PROPERTY(int projectId READ projectId WRITE setProjectId NOTIFY projectIdChanged FINAL)
    Q_PROPERTY(ProjectSemantics::Status status READ status WRITE setStatus NOTIFY statusChanged FINAL)
    Q_PROPERTY(ProjectSemantics::Priority priority READ priority WRITE setPriority NOTIFY priorityChanged FINAL)
    /// The creation time as the client's relative German text.
    Q_PROPERTY(QString creationDate READ creationDate NOTIFY creationDateChanged FINAL)
    Q_PROPERTY(QString annotation READ annotation WRITE setAnnotation NOTIFY annotationChanged FINAL)
    Q_PROPERTY(bool privateObject READ privateObject WRITE setPrivateObject NOTIFY privateObjectChanged FINAL)
    /// Invalid (alpha 0) until set; stored as "000000" then.
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged FINAL)
    Q_PROPERTY(ActiveTagsBackend* activeTags READ activeTags CONSTANT FINAL)
    Q_PROPERTY(UserReference* responsibleUser READ responsibleUser CONSTANT FINAL)
    Q_PROPERTY(UserReference* creatorUser READ creatorUser CONSTANT FINAL)
    /// Dirty while a field, a planning date, the tags or a pending attachment differ from what
    /// was loaded or saved.
    Q_PROPERTY(DirtyObject* dirtyObject READ dirtyObject CONSTANT FINAL)
    Q_PROPERTY(DateTimeEvent* estimatedStartDate READ estimatedStartDate CONSTANT FINAL)
    Q_PROPERTY(DateTimeEvent* dueDate READ dueDate CONSTANT FINAL)
    /// Seconds; never negative.
    Q_PROPERTY(int estimatedDuration READ estimatedDuration WRITE setEstimatedDuration NOTIFY
                   estimatedDurationChanged FINAL)
    /// The logged-in user follows the project; neither dirties nor is saved here (the editor
    /// subscribes).
    Q_PROPERTY(bool subscribed READ subscribed WRITE setSubscription NOTIFY subscribedChanged FINAL)
    /// Seconds; -1 for no estimate.
    Q_PROPERTY(int estimatedEffort READ estimatedEffort WRITE setEstimatedEffort NOTIFY estimatedEffortChanged FINAL)
    Q_PROPERTY(QJsonArray invoiceGuids READ invoiceGuids NOTIFY invoiceGuidsChanged FINAL)
    Q_PROPERTY(QJsonArray invoicedByGuids READ invoicedByGuids NOTIFY invoicedByGuidsChanged FINAL)
    Q_PROPERTY(QJsonArray offerGuids READ offerGuids NOTIFY offerGuidsChanged FINAL)
    Q_PROPERTY(QJsonArray offeredByGuids READ offeredByGuids NOTIFY offeredByGuidsChanged FINAL)
    /// {"guid", "name"} of the branch the project sits in; its name goes with the attachment.
    Q_PROPERTY(QJsonObject branch READ branch WRITE setBranch NOTIFY branchChanged FINAL)
    Q_PROPERTY(QJsonArray statusHistory READ statusHistory NOTIFY statusHistoryChanged FINAL)
    /// The project this one is to be attached to at the next save; empty for none.
    Q_PROPERTY(QString parentProjectGuid READ parentProjectGuid WRITE setParentProjectGuid NOTIFY
                   parentProjectGuidChanged FINAL)

public:
    explicit ProjectOverviewBackend(QObject* parent = nullptr);

    QString loadedGuid() const { return m_loadedGuid; }
    QString name() const { return m_name; }
    int projectId() const { return m_projectId; }
    ProjectSemantics::Status status() const { return m_status; }
    ProjectSemantics::Priority priority() const { return m_priority; }
    QString creationDate() const;
    QString annotation() const { return m_annotation; }
    bool privateObject() const { return m_privateObject; }
    QColor color() const { return m_color; }
    ActiveTagsBackend* activeTags() const { return m_activeTags; }
    UserReference* responsibleUser() const { return m_responsibleUser; }
    UserReference* creatorUser() const { return m_creatorUser; }
    DirtyObject* dirtyObject() const { return m_dirtyObject; }
    DateTimeEvent* estimatedStartDate() const { return m_estimatedStartDate; }
    DateTimeEvent* dueDate() const { return m_dueDate; }
    int estimatedDuration() const { return m_estimatedDuration; }
    bool subscribed() const { return m_subscribed; }
    int estimatedEffort() const { return m_estimatedEffort; }
    QJsonArray invoiceGuids() const { return m_invoiceGuids; }
    QJsonArray invoicedByGuids() const { return m_invoicedByGuids; }
    QJsonArray offerGuids() const { return m_offerGuids; }
    QJsonArray offeredByGuids() const { return m_offeredByGuids; }
    QJsonObject branch() const { return m_branch; }
    QJsonArray statusHistory() const { return m_statusHistory; }
    QString parentProjectGuid() const { return m_parentProjectGuid; }
    // The guids of the project's subscribers as loaded, or as the editor sets them before a
    // save; saved as the property "subscribedUsers".
    QJsonArray subscribedUsers() const { return m_subscribedUsers; }
    void setSubscribedUsers(const QJsonArray& users) { m_subscribedUsers = users; }

    // Why the shown values cannot be saved as they are; empty when they can. The editor asks
    // before it creates a project, so that a nameless one is never made.
    QString saveRefusal() const;

    // The editor names its project here when it learns the guid; the tags follow it.
    void setLoadedGuid(const QString& guid);
    void setName(const QString& name);
    void setProjectId(int projectId);
    void setStatus(ProjectSemantics::Status status);
    void setPriority(ProjectSemantics::Priority priority);
    void setAnnotation(const QString& annotation);
    void setPrivateObject(bool privateObject);
    void setColor(const QColor& color);
    // A negative duration is ignored.
    void setEstimatedDuration(int seconds);
    void setSubscription(bool subscribed);
    // -1 for none; any other negative value is ignored.
    void setEstimatedEffort(int seconds);
    // Replaces the branch when the guid differs, or, for the same (or no) guid, when the name
    // differs; so {"name"} alone picks a branch by name in the parent.
    void setBranch(const QJsonObject& branch);
    void setParentProjectGuid(const QString& guid);

public Q_SLOTS:
    // The result of the load under way when there is one (another guid is then ignored). Fails
    // without session and when a request is refused or unanswered; an answer without the
    // project changes nothing.
    AsyncResult* load(const QString& guid);
    void refresh();
    // Reads the status history of the loaded project again, as the server recorded it after a
    // save; every other value, typed or not, stays.
    void reloadStatusHistory();
    // The result of the save under way when there is one. Without a loaded guid, and with a
    // blank name ("Bitte einen Projektnamen eingeben." as the error), it fails at once and
    // sends nothing.
    AsyncResult* save();
    // Empties the shown values for a new project; colour, effort, the invoice and offer lists
    // and a pending attachment keep theirs.
    void clear();

Q_SIGNALS:
    void loadedGuidChanged();
    void nameChanged();
    void projectIdChanged();
    void statusChanged();
    void priorityChanged();
    void creationDateChanged();
    void annotationChanged();
    void privateObjectChanged();
    void colorChanged();
    void estimatedDurationChanged();
    void subscribedChanged();
    void estimatedEffortChanged();
    void invoiceGuidsChanged();
    void invoicedByGuidsChanged();
    void offerGuidsChanged();
    void offeredByGuidsChanged();
    void branchChanged();
    void statusHistoryChanged();
    void parentProjectGuidChanged();
    // After every load, whatever its outcome.
    void loaded();

protected Q_SLOTS:
    void onGetEntityProperties(const QJsonArray& objects);
    void onGetEstimatedStartDate(const QJsonObject& event);
    void onGetDueDate(const QJsonObject& event);
    // Dirty unless a load or save is running.
    void modified();

protected:
    void onSessionChanged() override;

private:
    void runLoad(AsyncResult* result, const QString& guid);
    void applyProperties(const QJsonObject& project);
    void setGuidList(QJsonArray& stored, const QJsonValue& objects, void (ProjectOverviewBackend::*changed)());
    void setStatusHistory(const QJsonArray& history);

    // The save chain; each stage hands on to the next.
    void runSave(AsyncResult* result);
    void saveTags(AsyncResult* result);
    void saveDates(AsyncResult* result);
    void saveProperties(AsyncResult* result);
    void saveAttachment(AsyncResult* result);
    QJsonObject attachmentDocument() const;
    // Marks the save failed with its first error; the chain may go on.
    void failStage(AsyncResult* result, const QVariant& error);
    // Ends the save: success only when no stage failed.
    void finishSave(AsyncResult* result);

    void onLoggedIn();
    void setLoggedInUsers();

    ActiveTagsBackend* m_activeTags = nullptr;
    UserReference* m_responsibleUser = nullptr;
    UserReference* m_creatorUser = nullptr;
    DirtyObject* m_dirtyObject = nullptr;
    DateTimeEvent* m_estimatedStartDate = nullptr;
    DateTimeEvent* m_dueDate = nullptr;

    QString m_loadedGuid;
    QString m_name;
    QString m_annotation;
    QString m_parentProjectGuid;
    int m_projectId = 0;
    ProjectSemantics::Status m_status = ProjectSemantics::Open;
    ProjectSemantics::Priority m_priority = ProjectSemantics::Normal;
    QDateTime m_creationDate;
    QColor m_color = QColor(0, 0, 0, 0);
    int m_estimatedDuration = 0;
    int m_estimatedEffort = -1;
    bool m_privateObject = false;
    bool m_subscribed = false;
    QJsonArray m_invoiceGuids;
    QJsonArray m_invoicedByGuids;
    QJsonArray m_offerGuids;
    QJsonArray m_offeredByGuids;
    QJsonArray m_subscribedUsers;
    QJsonArray m_statusHistory;
    QJsonObject m_branch;

    QPointer<AsyncResult> m_pendingLoad;
    QPointer<AsyncResult> m_pendingSave;
    // Whether a stage of the save under way failed.
    bool m_saveFailed = false;
};
