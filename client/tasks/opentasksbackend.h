#pragma once

#include "framework/genericmodel.h"
#include "session/sessionobject.h"
#include "tasks/opentask.h"

#include <QPointer>
#include <QSortFilterProxyModel>
#include <QString>
#include <QVariantList>

class DirtyObject;
class ModifiedTasksFilter;

// The task editors open in one window, one of them current. Opening a task reuses an editor
// without unsaved changes or makes a new one; after every opening the other clean editors
// close, so only the current task and the tasks with pending edits stay open.
//
// The window's unsaved-changes hook asks modifiedEditors() before a logout or closing.
//
// GUI thread only.
class OpenTasksBackend : public SessionObject
{
    Q_OBJECT
    /// The editor shown; null or a listed one.
    Q_PROPERTY(OpenTask* currentTask READ currentTask NOTIFY currentTaskChanged FINAL)
    /// The open editors in the order they were opened; roles are OpenTask's properties.
    Q_PROPERTY(GenericModelBase* model READ model CONSTANT FINAL)
    /// The open editors with unsaved changes.
    Q_PROPERTY(QSortFilterProxyModel* modifiedTasksModel READ modifiedTasksModel CONSTANT FINAL)
    /// Dirty while any open editor is.
    Q_PROPERTY(DirtyObject* dirtyObject READ dirtyObject CONSTANT FINAL)

public:
    explicit OpenTasksBackend(QObject* parent = nullptr);

    OpenTask* currentTask() const { return m_currentTask; }
    GenericModelBase* model() const { return m_model; }
    GenericModel<OpenTask>* editors() const { return m_model; }
    QSortFilterProxyModel* modifiedTasksModel() const;
    DirtyObject* dirtyObject() const { return m_dirtyObject; }

    // An editor wired to this backend but not yet listed.
    OpenTask* createTask();
    // Closes every listed editor without unsaved changes except keep.
    void closeUnmodifiedTasks(OpenTask* keep);

public Q_SLOTS:
    void clear();

public:
    Q_INVOKABLE void discardChanges(const QString& taskGuid);
    Q_INVOKABLE void saveChanges(const QString& taskGuid);
    // Nothing while busy. An editor of the guid already open becomes current without a load.
    Q_INVOKABLE void openTask(const QString& guid);
    // Null while busy.
    Q_INVOKABLE OpenTask* newTask();
    // A new editor filled from the message (OpenTask::loadFromMail), listed and current once
    // this backend is idle. The message is read at once, so the card that offered it may go with
    // its list meanwhile. Nothing for a null message.
    Q_INVOKABLE void newTaskFromMail(MailItem* mail);
    // The same for a message known by its guid only: it is read from the server first (with the
    // messages it answers), then the new editor is filled from it. Nothing for an empty guid or
    // a message the user cannot read.
    Q_INVOKABLE void newTaskFromMailGuid(const QString& mailGuid);
    // Makes a listed editor current without loading; the way back to a task not yet created,
    // which has no guid to open it by. Nothing for an editor not listed.
    Q_INVOKABLE void showTask(OpenTask* task);
    Q_INVOKABLE void closeTask(const QString& guid);
    // Empty outside the list.
    Q_INVOKABLE QString taskGuid(int index) const;
    // The first listed editor of the guid, or null.
    Q_INVOKABLE OpenTask* findOpenTask(const QString& guid) const;
    // -1 for null or an editor not listed.
    Q_INVOKABLE int indexOfTask(OpenTask* task) const;
    // The listed editors with unsaved changes, for the window's unsaved-changes hook (each has
    // title, save() and discard()).
    Q_INVOKABLE QVariantList modifiedEditors() const;

Q_SIGNALS:
    void currentTaskChanged();
    void taskOpened(QString guid);
    void taskClosed(QString guid);

protected:
    void onSessionChanged() override;

private:
    void setCurrentTask(OpenTask* task);
    void invalidateWhenIdle();
    void onLoadEnded(OpenTask* editor, bool created, const QString& guid);

    GenericModel<OpenTask>* m_model = nullptr;
    DirtyObject* m_dirtyObject = nullptr;
    ModifiedTasksFilter* m_modifiedTasks = nullptr;
    QPointer<OpenTask> m_currentTask;
};
