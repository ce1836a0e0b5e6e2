#pragma once

#include "framework/genericmodel.h"
#include "projects/openproject.h"
#include "session/sessionobject.h"
#include "framework/tasksemantics.h"

#include <QPointer>
#include <QSortFilterProxyModel>
#include <QString>
#include <QVariantList>

class AsyncResult;
class DirtyObject;
class ModifiedProjectsFilter;

// The project editors open in one window, one of them current. Opening a project reuses an
// editor without unsaved changes or makes a new one; after every opening the other clean
// editors close, so only the current project and the projects with pending edits stay open.
// Only an editor made for an opening joins the list when its load ends; a reused one keeps its
// row.
//
// The window's unsaved-changes hook asks modifiedEditors() before a logout or closing.
//
// GUI thread only.
class OpenProjectsBackend : public SessionObject
{
    Q_OBJECT
    /// The open editors in the order they were added; roles are OpenProject's properties.
    Q_PROPERTY(GenericModelBase* model READ model CONSTANT FINAL)
    /// The editor shown; null or a listed one.
    Q_PROPERTY(OpenProject* currentEntity READ currentEntity NOTIFY currentEntityChanged FINAL)
    /// The open editors with unsaved changes.
    Q_PROPERTY(QSortFilterProxyModel* modifiedProjectsModel READ modifiedProjectsModel CONSTANT FINAL)
    /// Dirty while any open editor is.
    Q_PROPERTY(DirtyObject* dirtyObject READ dirtyObject CONSTANT FINAL)

public:
    explicit OpenProjectsBackend(QObject* parent = nullptr);

    GenericModelBase* model() const { return m_model; }
    GenericModel<OpenProject>* editors() const { return m_model; }
    OpenProject* currentEntity() const { return m_currentEntity; }
    QSortFilterProxyModel* modifiedProjectsModel() const;
    DirtyObject* dirtyObject() const { return m_dirtyObject; }

    // An editor wired to this backend but not yet listed.
    OpenProject* createEntity();
    // Closes every listed editor without unsaved changes except keep.
    void closeUnmodifiedProjects(OpenProject* keep);

public Q_SLOTS:
    void clear();

public:
    // Nothing while busy. An editor of the guid already open becomes current without a load.
    Q_INVOKABLE void openEntity(const QString& guid);
    // Null while busy.
    Q_INVOKABLE OpenProject* newEntity();
    Q_INVOKABLE void closeEntity(const QString& guid);
    Q_INVOKABLE void discardChanges(const QString& entityGuid);
    Q_INVOKABLE void saveChanges(const QString& entityGuid);
    // The first listed editor of the guid, or null.
    Q_INVOKABLE OpenProject* findOpenEntity(const QString& guid) const;
    // -1 for null or an editor not listed.
    Q_INVOKABLE int indexOfEntity(OpenProject* entity) const;
    // The row's project guid; empty outside the list.
    Q_INVOKABLE QString entityGuid(int index) const;
    // A task's status from a project page; fails when the server did not store it.
    Q_INVOKABLE AsyncResult* setTaskStatus(const QString& entityGuid, TaskSemantics::Status status);
    // The listed editors with unsaved changes, for the window's unsaved-changes hook.
    Q_INVOKABLE QVariantList modifiedEditors() const;

Q_SIGNALS:
    void currentEntityChanged();
    // Declared for views; this backend does not emit them.
    void currentEntityIndexChanged();
    void requestEntitySelect(QString guid);
    void entityOpened(QString guid);
    void entityClosed(QString guid);

protected:
    void onSessionChanged() override;

private:
    void setCurrentEntity(OpenProject* entity);
    void invalidateWhenIdle();
    void onLoadEnded(OpenProject* editor, bool created, const QString& guid);

    GenericModel<OpenProject>* m_model = nullptr;
    DirtyObject* m_dirtyObject = nullptr;
    ModifiedProjectsFilter* m_modifiedProjects = nullptr;
    QPointer<OpenProject> m_currentEntity;
};
