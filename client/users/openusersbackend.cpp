/*
 * Keeps the list of open editors and decides which one is current. A new editor is wired to the
 * shared busy and dirty objects, loaded, and listed once the backend is idle; a listed one becomes
 * current at once. Either way the clean editors are closed afterwards, so the current one must be
 * set first.
 */
#include "openusersbackend.h"

#include "session/dirtyobject.h"
#include "users/modifiedusersfilter.h"

#include <QPointer>

OpenUsersBackend::OpenUsersBackend(QObject* parent)
    : SessionObject(parent)
    , m_dirtyObject(new DirtyObject(this))
    , m_model(new GenericModel<OpenUser>(this))
    , m_filter(new ModifiedUsersFilter(this))
{
    m_filter->setSourceModel(m_model);
}

QSortFilterProxyModel* OpenUsersBackend::modifiedUsersFilter() const
{
    return m_filter;
}

OpenUser* OpenUsersBackend::findOpenUser(const QString& guid) const
{
    for (OpenUser* editor : m_model->items()) {
        if (editor->userGuid() == guid)
            return editor;
    }
    return nullptr;
}

OpenUser* OpenUsersBackend::createUser()
{
    auto* editor = new OpenUser(this);
    editor->setSession(session());
    busyObject()->connectBusyObject(editor->busyObject());
    m_dirtyObject->connectDirtyObject(editor->dirtyObject());
    // The filter takes no notice of dirty state by itself; each change makes it test its rows
    // again.
    connect(editor->dirtyObject(), &DirtyObject::dirtyChanged, m_filter, &QSortFilterProxyModel::invalidate);
    return editor;
}

void OpenUsersBackend::setCurrentUser(OpenUser* editor)
{
    if (editor == m_currentUser)
        return;
    m_currentUser = editor;
    Q_EMIT currentUserChanged();
}

void OpenUsersBackend::openUser(const QString& guid)
{
    if (guid.isEmpty()) {
        setCurrentUser(nullptr);
        Q_EMIT userOpened(guid);
        return;
    }
    if (OpenUser* listed = findOpenUser(guid)) {
        setCurrentUser(listed);
        Q_EMIT userOpened(guid);
        closeUnmodifiedUsers();
        return;
    }
    OpenUser* editor = createUser();
    editor->load(guid);
    // Listed once every pending load or save of the open editors has ended.
    const QPointer<OpenUser> guarded(editor);
    busyObject()->runWhenIdle([this, guarded, guid] {
        if (!guarded)
            return;
        m_model->append(guarded.data());
        // Must come before closeUnmodifiedUsers(), which spares only the current editor; the
        // freshly loaded one is clean and would be closed too.
        setCurrentUser(guarded.data());
        Q_EMIT userOpened(guid);
        closeUnmodifiedUsers();
    });
}

void OpenUsersBackend::closeUser(const QString& guid)
{
    OpenUser* editor = findOpenUser(guid);
    if (!editor)
        return;
    const int row = m_model->items().indexOf(editor);
    OpenUser* neighbour = nullptr;
    // The next row is preferred, then the previous one. With A, B, C listed, closing B picks C,
    // closing C picks B, and closing a single row picks none.
    if (row + 1 < m_model->rowCount())
        neighbour = m_model->item(row + 1);
    else if (row > 0)
        neighbour = m_model->item(row - 1);
    if (!m_currentUser || m_currentUser->userGuid() == guid)
        setCurrentUser(neighbour);
    // An editor still saving finishes first; it leaves the list only then.
    const QPointer<OpenUser> guarded(editor);
    editor->busyObject()->runWhenIdle([this, guarded] {
        if (!guarded)
            return;
        // The row is looked up again because other rows may have been removed while the editor was
        // busy.
        const int at = m_model->items().indexOf(guarded.data());
        if (at >= 0)
            m_model->removeAt(at);
    });
    Q_EMIT userClosed(guid);
}

void OpenUsersBackend::closeUnmodifiedUsers()
{
    // Guids are collected first, since closeUser() can remove rows from the list this loop walks.
    QStringList clean;
    for (OpenUser* editor : m_model->items()) {
        if (editor != m_currentUser && !editor->dirtyObject()->dirty())
            clean << editor->userGuid();
    }
    for (const QString& guid : qAsConst(clean))
        closeUser(guid);
}

void OpenUsersBackend::clear()
{
    setCurrentUser(nullptr);
    m_model->clear();
}

void OpenUsersBackend::onSessionChanged()
{
    // Once per login: a reconnect of the same login keeps the editors.
    connect(session(), &OrvoSession::sigLoggedIn, this, &OpenUsersBackend::clear);
    // Already logged in, so the signal of this login may be past; the list is cleared now.
    if (session()->isLoggedIn())
        clear();
}
