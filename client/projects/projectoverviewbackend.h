#pragma once

#include "projects/projectsemantics.h"
#include "session/sessionobject.h"

#include <QColor>
#include <QDateTime>
#include <QJsonArray>
#include <QPointer>
#include <QString>

class AsyncResult;
class DirtyObject;
class UserReference;

// The editable overview of one project: name, number, status, priority, annotation, private
// flag, colour, estimates, responsible user and creator. It loads them with one request, tracks
// whether the user changed anything (values that arrive with a load never count), and writes
// them back with one request.
//
// A save succeeds only when the server confirmed the write; a refusal leaves every value and
// the dirty state as they were, with the answer's response code (ResponseText::Timeout when
// none came) as the result's error.
//
// GUI thread only.
class ProjectOverviewBackend : public SessionObject
{
    Q_OBJECT
    /// The project shown; null until a project is named.
    Q_PROPERTY(QString loadedGuid READ loadedGuid NOTIFY loadedGuidChanged FINAL)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged FINAL)
    /// The display number; 0 for a project not loaded.
    Q_PROPERTY(int projectId READ projectId WRITE setProjectId NOTIFY projectIdChanged FINAL)
    Q_PROPERTY(ProjectSemantics::Status status READ status WRITE setStatus NOTIFY statusChanged FINAL)
    Q_PROPERTY(ProjectSemantics::Priority priority READ priority WRITE setPriority NOTIFY priorityChanged FINAL)
    /// The creation time as the client's relative German text.
    Q_PROPERTY(QString creationDate READ creationDate NOTIFY creationDateChanged FINAL)
    Q_PROPERTY(QString annotation READ annotation WRITE setAnnotation NOTIFY annotationChanged FINAL)
    Q_PROPERTY(bool privateObject READ privateObject WRITE setPrivateObject NOTIFY privateObjectChanged FINAL)
    /// Invalid (alpha 0) until set; stored as "000000" then.
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged FINAL)
    Q_PROPERTY(UserReference* responsibleUser READ responsibleUser CONSTANT FINAL)
    Q_PROPERTY(UserReference* creatorUser READ creatorUser CONSTANT FINAL)
    Q_PROPERTY(DirtyObject* dirtyObject READ dirtyObject CONSTANT FINAL)
    /// Seconds; never negative.
    Q_PROPERTY(int estimatedDuration READ estimatedDuration WRITE setEstimatedDuration NOTIFY
                   estimatedDurationChanged FINAL)
    /// Seconds; -1 for no estimate.
    Q_PROPERTY(int estimatedEffort READ estimatedEffort WRITE setEstimatedEffort NOTIFY estimatedEffortChanged FINAL)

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
    UserReference* responsibleUser() const { return m_responsibleUser; }
    UserReference* creatorUser() const { return m_creatorUser; }
    DirtyObject* dirtyObject() const { return m_dirtyObject; }
    int estimatedDuration() const { return m_estimatedDuration; }
    int estimatedEffort() const { return m_estimatedEffort; }

    // The editor names its project here when it learns the guid.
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
    void setEstimatedEffort(int seconds);

public Q_SLOTS:
    // Loads the project once the backend is idle. While a load is in flight every further call
    // returns its result. Fails on a refusal or without an answer; an answer without the project
    // changes nothing.
    AsyncResult* load(const QString& guid);
    void refresh();
    // Writes the shown values to the loaded project once the backend is idle. While a save is in
    // flight every further call returns its result. Without a loaded guid it fails at once.
    AsyncResult* save();
    // Empties the shown values; colour and effort keep theirs.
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
    void estimatedEffortChanged();
    void loaded();

protected Q_SLOTS:
    void onGetEntityProperties(const QJsonArray& objects);
    // Dirty unless a load or save is running.
    void modified();

protected:
    void onSessionChanged() override;

private:
    void startLoad(AsyncResult* result, const QString& guid);
    void startSave(AsyncResult* result);
    void onLoggedIn();
    // Both user references to the logged-in user, leaving the dirty state as it was.
    void takeLoggedInUser();

    UserReference* m_responsibleUser = nullptr;
    UserReference* m_creatorUser = nullptr;
    DirtyObject* m_dirtyObject = nullptr;
    QString m_loadedGuid;
    QString m_name;
    QString m_annotation;
    int m_projectId = 0;
    ProjectSemantics::Status m_status = ProjectSemantics::Open;
    ProjectSemantics::Priority m_priority = ProjectSemantics::Normal;
    QDateTime m_creationDate;
    QColor m_color = QColor(0, 0, 0, 0);
    int m_estimatedDuration = 0;
    int m_estimatedEffort = -1;
    bool m_privateObject = false;
    QPointer<AsyncResult> m_pendingLoad;
    QPointer<AsyncResult> m_pendingSave;
};
