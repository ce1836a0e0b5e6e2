/*
 * Keeps the list of open project editors with one of them current, and decides when an editor is
 * reused, added or dropped. Opening a project goes to an editor that already holds it, else to a
 * clean one, else to a fresh one, and ends by closing the other clean editors, so unsaved work
 * stays in the list. The editors' busy and dirty states are joined here: a joined busy state turns
 * away new openings, and the filtered list of modified projects is reevaluated only when it is
 * idle.
 */
#include "openprojectsbackend.h"

#include "foundation/asyncresult.h"
#include "foundation/busyobject.h"
#include "session/dirtyobject.h"
#include "projects/modifiedprojectsfilter.h"
#include "session/orvosession.h"
#include "session/taskstatuswrite.h"

OpenProjectsBackend::OpenProjectsBackend(QObject* parent)
    : SessionObject(parent)
    , m_model(new GenericModel<OpenProject>(this))
    , m_dirtyObject(new DirtyObject(this))
    , m_modifiedProjects(new ModifiedProjectsFilter(this))
{
    m_modifiedProjects->setSourceModel(m_model);
    // Changes during a load or save settle first; the list follows once all editors are idle.
    connect(busyObject(), &BusyObject::isBusyChanged, this, [this] {
        if (!busyObject()->isBusy())
            m_modifiedProjects->invalidate();
    });
}

QSortFilterProxyModel* OpenProjectsBackend::modifiedProjectsModel() const
{
    return m_modifiedProjects;
}

OpenProject* OpenProjectsBackend::createEntity()
{
    // The editor is wired up but not yet listed. The joining comes before any load, so a load
    // already counts as busy here.
    auto* editor = new OpenProject(this);
    editor->setSession(session());
    busyObject()->connectBusyObject(editor->busyObject());
    m_dirtyObject->connectDirtyObject(editor->dirtyObject());
    connect(editor->dirtyObject(), &DirtyObject::dirtyChanged, this, &OpenProjectsBackend::invalidateWhenIdle);
    return editor;
}

// A change that arrives while busy is skipped, because the handler set up in the constructor
// invalidates the filter once the busy state ends.
void OpenProjectsBackend::invalidateWhenIdle()
{
    if (!busyObject()->isBusy())
        m_modifiedProjects->invalidate();
}

void OpenProjectsBackend::setCurrentEntity(OpenProject* entity)
{
    m_currentEntity = entity;
    Q_EMIT currentEntityChanged();
}

void OpenProjectsBackend::openEntity(const QString& guid)
{
    if (busyObject()->isBusy())
        return;
    if (guid.isEmpty()) {
        setCurrentEntity(nullptr);
        Q_EMIT entityOpened(guid);
        return;
    }
    // A project already listed is shown as it is, without a load, so values typed into its editor
    // survive.
    if (OpenProject* listed = findOpenEntity(guid)) {
        if (listed == m_currentEntity)
            return;
        setCurrentEntity(listed);
        Q_EMIT entityOpened(guid);
        closeUnmodifiedProjects(listed);
        return;
    }
    // The first clean editor is reused. With A dirty and B clean, opening C loads C into B's row;
    // with both dirty, a third editor is created.
    OpenProject* editor = nullptr;
    for (OpenProject* candidate : m_model->items()) {
        if (!candidate->dirtyObject()->dirty()) {
            editor = candidate;
            break;
        }
    }
    const bool created = !editor;
    if (created)
        editor = createEntity();
    // The editor loads once it is idle; whatever the outcome, the opening completes.
    AsyncResult* load = editor->load(guid);
    // The editor can be deleted before its load finishes, so the handler holds a guarded pointer.
    QPointer<OpenProject> guarded(editor);
    connect(load, &AsyncResult::finished, this, [this, guarded, created, guid] {
        if (guarded)
            onLoadEnded(guarded, created, guid);
    });
}

void OpenProjectsBackend::onLoadEnded(OpenProject* editor, bool created, const QString& guid)
{
    // A reused editor keeps its row; only a new one joins the list (a second append would
    // leave a row behind when it closes).
    if (created)
        m_model->append(editor);
    else if (indexOfEntity(editor) < 0)
        return;
    // A reused editor may already be current. Then the pointer stays the same and only
    // entityOpened tells that it now holds another project.
    if (m_currentEntity != editor)
        setCurrentEntity(editor);
    Q_EMIT entityOpened(guid);
    closeUnmodifiedProjects(editor);
}

OpenProject* OpenProjectsBackend::newEntity()
{
    if (busyObject()->isBusy())
        return nullptr;
    // Nothing has to be loaded, so the editor is listed and made current at once. Other clean
    // editors stay open.
    OpenProject* editor = createEntity();
    m_model->append(editor);
    setCurrentEntity(editor);
    return editor;
}

void OpenProjectsBackend::closeUnmodifiedProjects(OpenProject* keep)
{
    // The guids are collected first because closeEntity can remove rows, which must not happen
    // while the list is being iterated.
    QStringList guids;
    for (const OpenProject* editor : m_model->items()) {
        if (editor != keep && !editor->dirtyObject()->dirty())
            guids.append(editor->projectGuid());
    }
    for (const QString& guid : qAsConst(guids))
        closeEntity(guid);
}

void OpenProjectsBackend::closeEntity(const QString& guid)
{
    OpenProject* editor = findOpenEntity(guid);
    if (!editor)
        return;
    const int row = indexOfEntity(editor);
    // The next row takes over, or the previous one when the last row closes: of rows 0 to 2,
    // closing 2 picks 1. Closing the only editor leaves none current.
    OpenProject* neighbour = m_model->item(row + 1);
    if (!neighbour)
        neighbour = m_model->item(row - 1);
    if (!m_currentEntity || m_currentEntity->projectGuid() == guid)
        setCurrentEntity(neighbour);
    QPointer<OpenProject> guarded(editor);
    // Removal waits until the editor is idle, so a running load or save can end first. Rows may
    // have shifted by then, so the index is looked up again. entityClosed does not wait for this.
    editor->busyObject()->runWhenIdle([this, guarded] {
        if (!guarded)
            return;
        const int index = indexOfEntity(guarded);
        if (index >= 0)
            m_model->removeAt(index);
    });
    Q_EMIT entityClosed(guid);
}

void OpenProjectsBackend::discardChanges(const QString& entityGuid)
{
    if (OpenProject* editor = findOpenEntity(entityGuid))
        editor->refresh();
}

void OpenProjectsBackend::saveChanges(const QString& entityGuid)
{
    if (OpenProject* editor = findOpenEntity(entityGuid))
        editor->save();
}

OpenProject* OpenProjectsBackend::findOpenEntity(const QString& guid) const
{
    for (OpenProject* editor : m_model->items()) {
        if (editor->projectGuid() == guid)
            return editor;
    }
    return nullptr;
}

int OpenProjectsBackend::indexOfEntity(OpenProject* entity) const
{
    return entity ? m_model->items().indexOf(entity) : -1;
}

QString OpenProjectsBackend::entityGuid(int index) const
{
    const OpenProject* editor = m_model->item(index);
    // An empty result means either that the row does not exist or that its project is not stored
    // yet.
    return editor ? editor->projectGuid() : QString();
}

AsyncResult* OpenProjectsBackend::setTaskStatus(const QString& entityGuid, TaskSemantics::Status status)
{
    return TaskStatusWrite::send(this, entityGuid, status);
}

QVariantList OpenProjectsBackend::modifiedEditors() const
{
    QVariantList editors;
    for (OpenProject* editor : m_model->items()) {
        if (editor->dirtyObject()->dirty())
            editors.append(QVariant::fromValue<QObject*>(editor));
    }
    return editors;
}

void OpenProjectsBackend::clear()
{
    // The current editor is reset first, so no listener finds a current editor that has already
    // left the list.
    setCurrentEntity(nullptr);
    m_model->clear();
}

void OpenProjectsBackend::onSessionChanged()
{
    // Another user's login or a logout takes every editor.
    connect(session(), &OrvoSession::loggedInUserGuidChanged, this, &OpenProjectsBackend::clear);
}
