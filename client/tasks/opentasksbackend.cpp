/*
 * Keeps a list of task editors and a current one, and moves both through opening, creating and
 * closing. openTask() picks or makes an editor, starts its load and hands over to onLoadEnded(),
 * which lists it, makes it current and closes the clean rest. Editors come from createTask(),
 * which ties their busy and dirty states to the backend's. That shared busy state orders the work:
 * openTask() and newTask() refuse while it is set, while tasks made from a mail wait for it to
 * end.
 */
#include "opentasksbackend.h"

#include "foundation/asyncresult.h"
#include "foundation/busyobject.h"
#include "session/dirtyobject.h"
#include "messaging/mailitem.h"
#include "tasks/modifiedtasksfilter.h"

#include <QDebug>

OpenTasksBackend::OpenTasksBackend(QObject* parent)
    : SessionObject(parent)
    , m_model(new GenericModel<OpenTask>(this))
    , m_dirtyObject(new DirtyObject(this))
    , m_modifiedTasks(new ModifiedTasksFilter(this))
{
    m_modifiedTasks->setSourceModel(m_model);
    // Changes during a load or save settle first; the list follows once all editors are idle.
    connect(busyObject(), &BusyObject::isBusyChanged, this, [this] {
        if (!busyObject()->isBusy())
            m_modifiedTasks->invalidate();
    });
}

QSortFilterProxyModel* OpenTasksBackend::modifiedTasksModel() const
{
    return m_modifiedTasks;
}

OpenTask* OpenTasksBackend::createTask()
{
    // The editor's busy state feeds the backend's, so a load or save in one editor holds off
    // openTask() and newTask(). Appending to m_model is left to the caller, because an opened task
    // is listed only after its load.
    auto* editor = new OpenTask(this);
    editor->setSession(session());
    busyObject()->connectBusyObject(editor->busyObject());
    m_dirtyObject->connectDirtyObject(editor->dirtyObject());
    connect(editor->dirtyObject(), &DirtyObject::dirtyChanged, this, &OpenTasksBackend::invalidateWhenIdle);
    return editor;
}

void OpenTasksBackend::invalidateWhenIdle()
{
    // A dirty change during a load or save is skipped here; the isBusyChanged handler set up in
    // the constructor catches up once the backend is idle.
    if (!busyObject()->isBusy())
        m_modifiedTasks->invalidate();
}

void OpenTasksBackend::setCurrentTask(OpenTask* task)
{
    m_currentTask = task;
    // Emitted even when the task stays the same, so callers that must not notify twice compare
    // first.
    Q_EMIT currentTaskChanged();
}

void OpenTasksBackend::openTask(const QString& guid)
{
    if (busyObject()->isBusy())
        return;
    if (guid.isEmpty()) {
        setCurrentTask(nullptr);
        Q_EMIT taskOpened(guid);
        return;
    }
    if (OpenTask* listed = findOpenTask(guid)) {
        if (listed == m_currentTask)
            return;
        setCurrentTask(listed);
        Q_EMIT taskOpened(guid);
        closeUnmodifiedTasks(listed);
        return;
    }
    OpenTask* editor = nullptr;
    // The first clean editor in list order is reused. With rows dirty, clean, clean the second one
    // loads the guid and keeps its row, and the third is closed in onLoadEnded().
    for (OpenTask* candidate : m_model->items()) {
        if (!candidate->dirtyObject()->dirty()) {
            editor = candidate;
            break;
        }
    }
    const bool created = !editor;
    if (created) {
        editor = createTask();
        closeUnmodifiedTasks(editor);
    }
    AsyncResult* load = editor->load(guid);
    // The editor may be destroyed while the load runs, so the handler holds a guarded pointer and
    // does nothing once it is null.
    QPointer<OpenTask> guarded(editor);
    connect(load, &AsyncResult::finished, this, [this, guarded, created, guid] {
        if (guarded)
            onLoadEnded(guarded, created, guid);
    });
}

// If clear() took a reused editor out of the list during its load, the outcome is dropped: no task
// becomes current and taskOpened is not emitted.
void OpenTasksBackend::onLoadEnded(OpenTask* editor, bool created, const QString& guid)
{
    // A reused editor keeps its row; only a new one joins the list.
    if (created)
        m_model->append(editor);
    else if (indexOfTask(editor) < 0)
        return;
    if (m_currentTask != editor)
        setCurrentTask(editor);
    Q_EMIT taskOpened(guid);
    closeUnmodifiedTasks(editor);
}

OpenTask* OpenTasksBackend::newTask()
{
    if (busyObject()->isBusy())
        return nullptr;
    OpenTask* editor = createTask();
    m_model->append(editor);
    setCurrentTask(editor);
    return editor;
}

void OpenTasksBackend::newTaskFromMail(MailItem* mail)
{
    if (!mail)
        return;
    OpenTask* editor = createTask();
    editor->loadFromMail(mail);
    // An opening in flight decides about the listed editors first.
    const QPointer<OpenTask> guarded(editor);
    // The editor is already filled but in no list yet, so it may be gone by the time the backend
    // is idle; hence the guard.
    busyObject()->runWhenIdle([this, guarded] {
        if (!guarded)
            return;
        m_model->append(guarded.data());
        setCurrentTask(guarded.data());
    });
}

void OpenTasksBackend::newTaskFromMailGuid(const QString& mailGuid)
{
    if (mailGuid.isEmpty() || !session())
        return;
    auto* mail = new MailItem(this);
    mail->setSession(session());
    mail->initReplyBackend();
    mail->setMailGuid(mailGuid);
    // The backend stays busy until mail is deleted, so the editor made in the handler below is
    // listed only after deleteLater() has taken effect.
    busyObject()->busyDuringObjectLifetime(mail);
    // Taken outside the lambda, where Q_FUNC_INFO would name the lambda instead of this method.
    const char* operation = Q_FUNC_INFO;
    connect(mail, &MailItem::loaded, this, [this, mail, operation] {
        // A message the user may not read, or that is gone, makes no task.
        if (mail->creationTime().isValid())
            newTaskFromMail(mail);
        else
            qWarning() << operation << "Message not readable.";
        mail->deleteLater();
    });
    mail->load();
}

void OpenTasksBackend::showTask(OpenTask* task)
{
    if (task == m_currentTask || indexOfTask(task) < 0)
        return;
    setCurrentTask(task);
}

void OpenTasksBackend::closeUnmodifiedTasks(OpenTask* keep)
{
    // The guids are gathered first because closeTask() can remove rows, which must not happen
    // while the list is being walked.
    QStringList guids;
    for (const OpenTask* editor : m_model->items()) {
        if (editor != keep && !editor->dirtyObject()->dirty())
            guids.append(editor->taskGuid());
    }
    for (const QString& guid : qAsConst(guids))
        closeTask(guid);
}

void OpenTasksBackend::closeTask(const QString& guid)
{
    OpenTask* editor = findOpenTask(guid);
    if (!editor)
        return;
    const int row = indexOfTask(editor);
    // The next row takes over, else the previous one. Closing row 2 of three finds nothing at 3
    // and picks row 1; closing the only row finds neither, so the current task becomes null.
    OpenTask* neighbour = m_model->item(row + 1);
    if (!neighbour)
        neighbour = m_model->item(row - 1);
    if (!m_currentTask || m_currentTask->taskGuid() == guid)
        setCurrentTask(neighbour);
    QPointer<OpenTask> guarded(editor);
    editor->busyObject()->runWhenIdle([this, guarded] {
        if (!guarded)
            return;
        // The row is looked up again because other rows may have come or gone while the editor was
        // busy.
        const int index = indexOfTask(guarded);
        if (index >= 0)
            m_model->removeAt(index);
    });
    Q_EMIT taskClosed(guid);
}

void OpenTasksBackend::discardChanges(const QString& taskGuid)
{
    if (OpenTask* editor = findOpenTask(taskGuid))
        editor->refresh();
}

void OpenTasksBackend::saveChanges(const QString& taskGuid)
{
    if (OpenTask* editor = findOpenTask(taskGuid))
        editor->save();
}

QString OpenTasksBackend::taskGuid(int index) const
{
    const OpenTask* editor = m_model->item(index);
    return editor ? editor->taskGuid() : QString();
}

OpenTask* OpenTasksBackend::findOpenTask(const QString& guid) const
{
    for (OpenTask* editor : m_model->items()) {
        if (editor->taskGuid() == guid)
            return editor;
    }
    return nullptr;
}

int OpenTasksBackend::indexOfTask(OpenTask* task) const
{
    return task ? m_model->items().indexOf(task) : -1;
}

QVariantList OpenTasksBackend::modifiedEditors() const
{
    QVariantList editors;
    for (OpenTask* editor : m_model->items()) {
        if (editor->dirtyObject()->dirty())
            editors.append(QVariant::fromValue<QObject*>(editor));
    }
    return editors;
}

void OpenTasksBackend::clear()
{
    // The current task goes first, so that it never points to an editor outside the list.
    setCurrentTask(nullptr);
    m_model->clear();
}

void OpenTasksBackend::onSessionChanged()
{
    connect(session(), &OrvoSession::sigLoggedIn, this, &OpenTasksBackend::clear);
    if (session()->isLoggedIn())
        clear();
}
