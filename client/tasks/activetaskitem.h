#pragma once

#include "framework/genericmodel.h"
#include "session/sessionobject.h"
#include "tasks/actionlistbackend.h"
#include "tasks/activetasktagitem.h"
#include "framework/tasksemantics.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

class ActiveTagsBackend;
class AsyncResult;

// One row of the logged-in user's active tasks: the few task properties the row shows, the
// task's checklist, its time efforts and one tag row per tag, each with the efforts booked under
// that tag. The list backend creates, fills and removes the items; delegates reach one through
// the role "object".
//
// Busy while its time efforts or its checklist load and while one of its own requests is
// pending. GUI thread only.
class ActiveTaskItem : public SessionObject
{
    Q_OBJECT
    Q_PROPERTY(QString guid READ guid WRITE setGuid NOTIFY guidChanged FINAL)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged FINAL)
    /// The task's display id.
    Q_PROPERTY(int id READ id WRITE setId NOTIFY idChanged FINAL)
    Q_PROPERTY(TaskSemantics::Priority priority READ priority WRITE setPriority NOTIFY priorityChanged FINAL)
    Q_PROPERTY(TaskSemantics::Status status READ status WRITE setStatus NOTIFY statusChanged FINAL)
    /// Transparent until loaded; invalid when the stored text does not read as a colour.
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged FINAL)
    /// One ActiveTaskTagItem per tag, in the order of the task's tags.
    Q_PROPERTY(GenericModelBase* tagModel READ tagModel CONSTANT FINAL)
    /// The task's own time efforts.
    Q_PROPERTY(TimeEffortBackend* timeEfforts READ timeEfforts CONSTANT FINAL)
    Q_PROPERTY(ActionListBackend* actionList READ actionList CONSTANT FINAL)
    /// Kept by the list backend across reloads and in the user's settings.
    Q_PROPERTY(bool collapsed READ collapsed WRITE setCollapsed NOTIFY collapsedChanged FINAL)
    /// A single blank for a task outside every project, so that such tasks form one section.
    Q_PROPERTY(QString rootProjectName READ rootProjectName NOTIFY rootProjectNameChanged FINAL)
    Q_PROPERTY(QString rootProjectGuid READ rootProjectGuid NOTIFY rootProjectGuidChanged FINAL)
    Q_PROPERTY(QString responsibleUserGuid READ responsibleUserGuid NOTIFY responsibleUserGuidChanged FINAL)
    /// The item itself, for delegates.
    Q_PROPERTY(ActiveTaskItem* object READ object CONSTANT FINAL)

public:
    explicit ActiveTaskItem(QObject* parent = nullptr);

    // What is read of a task, by the item and by the list that fills it.
    static const QStringList& propertyNames();

    QString guid() const { return m_guid; }
    QString name() const { return m_name; }
    int id() const { return m_id; }
    TaskSemantics::Priority priority() const { return m_priority; }
    TaskSemantics::Status status() const { return m_status; }
    QColor color() const { return m_color; }
    GenericModelBase* tagModel() const { return m_tagModel; }
    GenericModel<ActiveTaskTagItem>* tagItems() const { return m_tagModel; }
    TimeEffortBackend* timeEfforts() const { return m_timeEfforts; }
    ActionListBackend* actionList() const { return m_actionList; }
    ActiveTagsBackend* tagsBackend() const { return m_tagsBackend; }
    bool collapsed() const { return m_collapsed; }
    QString rootProjectName() const { return m_rootProjectName; }
    QString rootProjectGuid() const { return m_rootProjectGuid; }
    QString responsibleUserGuid() const { return m_responsibleUserGuid; }
    // Outermost ancestor first.
    QStringList ancestry() const { return m_ancestry; }
    ActiveTaskItem* object() { return this; }

    // Loads nothing.
    void setGuid(const QString& guid);
    void setName(const QString& name);
    void setId(int id);
    void setPriority(TaskSemantics::Priority priority);
    void setStatus(TaskSemantics::Status status);
    void setColor(const QColor& color);
    void setCollapsed(bool collapsed);
    void setRootProjectName(const QString& name);
    // Signals every time: the list collects root projects from the signal of each refresh.
    void setRootProjectGuid(const QString& guid);
    void setResponsibleUserGuid(const QString& guid);

    // Which parts loadReferencedContent loads; the list copies its own switches in.
    void setLoadTags(bool on) { m_loadTags = on; }
    void setLoadActions(bool on) { m_loadActions = on; }

    QString colorAsString() const;
    void setColorFromString(const QString& text);

    void loadProperties();
    // Absent keys clear their field.
    void refreshPropertiesFromObject(const QJsonObject& object);
    // The chain {"guid", "parent": {...}} outermost first; signals also when nothing changed.
    void setAncestry(const QJsonObject& ancestry);
    // Tags and checklist (as switched) and the time efforts.
    void loadReferencedContent();
    // Succeeds on the server's confirmation; the row's status follows with the next refresh.
    AsyncResult* setTaskStatus(TaskSemantics::Status status);

    // Exact, case-sensitive; rows whose tag is gone are skipped.
    Q_INVOKABLE ActiveTaskTagItem* findTagByName(const QString& name) const;
    // The first tag row whose efforts are being tracked now, for resuming on it.
    Q_INVOKABLE ActiveTaskTagItem* findActiveTagItem() const;

public Q_SLOTS:
    void load();
    void onGetTaskProperties(const QJsonArray& objects);
    // Makes the tag rows mirror the tags backend, keeping the rows of tags that stay.
    void syncTagModel();

Q_SIGNALS:
    void guidChanged();
    void nameChanged();
    void idChanged();
    void priorityChanged();
    void statusChanged();
    void colorChanged();
    void collapsedChanged();
    void rootProjectNameChanged();
    void rootProjectGuidChanged();
    void responsibleUserGuidChanged();
    void ancestryChanged(const QString& guid, const QStringList& oldParents, const QStringList& newParents);
    // Emitted by the view when the user stops tracking on the task.
    void requestTimeTrackingStop(bool wantClose = false);
    // Emitted by the view to make the row's tag controls read their state again.
    void syncTagControls();

protected:
    void onSessionChanged() override;

private:
    ActiveTaskTagItem* makeTagItem();

    QString m_guid;
    QString m_name;
    int m_id = 0;
    TaskSemantics::Priority m_priority = TaskSemantics::Unknown;
    TaskSemantics::Status m_status = TaskSemantics::None;
    QColor m_color = Qt::transparent;
    QString m_rootProjectName;
    QString m_rootProjectGuid;
    QString m_responsibleUserGuid;
    QStringList m_ancestry;
    GenericModel<ActiveTaskTagItem>* m_tagModel = nullptr;
    TimeEffortBackend* m_timeEfforts = nullptr;
    ActionListBackend* m_actionList = nullptr;
    ActiveTagsBackend* m_tagsBackend = nullptr;
    bool m_collapsed = false;
    bool m_loadTags = true;
    bool m_loadActions = true;
};
