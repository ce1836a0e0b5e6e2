#include "openbusinessesbackend.h"

#include "business/modifiedbusinessesfilter.h"
#include "framework/dirtyobject.h"

#include <QPointer>
#include <QStringList>

OpenBusinessesBackend::OpenBusinessesBackend(QObject* parent)
    : SessionObject(parent)
    , m_dirtyObject(new DirtyObject(this))
    , m_model(new GenericModel<OpenBusiness>(this))
    , m_filter(new ModifiedBusinessesFilter(this))
{
    m_filter->setSourceModel(m_model);
}

QSortFilterProxyModel* OpenBusinessesBackend::modifiedBusinessesFilter() const
{
    return m_filter;
}

OpenBusiness* OpenBusinessesBackend::findOpenBusiness(const QString& guid) const
{
    for (OpenBusiness* editor : m_model->items()) {
        if (editor->guid() == guid)
            return editor;
    }
    return nullptr;
}

OpenBusiness* OpenBusinessesBackend::createBusiness()
{
    auto* editor = new OpenBusiness(this);
    editor->setSession(session());
    busyObject()->connectBusyObject(editor->busyObject());
    m_dirtyObject->connectDirtyObject(editor->dirtyObject());
    connect(editor->dirtyObject(), &DirtyObject::dirtyChanged, m_filter, &QSortFilterProxyModel::invalidate);
    return editor;
}

void OpenBusinessesBackend::setCurrentBusiness(OpenBusiness* editor)
{
    if (editor == m_current)
        return;
    m_current = editor;
    Q_EMIT currentBusinessChanged();
}

void OpenBusinessesBackend::openBusiness(const QString& guid)
{
    if (busyObject()->count() > 0)
        return;
    if (guid.isEmpty()) {
        m_current = nullptr;
        Q_EMIT currentBusinessChanged();
        Q_EMIT businessOpened(guid);
        return;
    }
    if (OpenBusiness* open = findOpenBusiness(guid)) {
        setCurrentBusiness(open);
        Q_EMIT businessOpened(guid);
        closeUnmodifiedBusinesses();
        return;
    }
    OpenBusiness* editor = createBusiness();
    editor->load(guid);
    const QPointer<OpenBusiness> guarded(editor);
    busyObject()->runWhenIdle([this, guarded, guid] {
        // A login meanwhile dropped it.
        if (!guarded)
            return;
        m_model->append(guarded.data());
        setCurrentBusiness(guarded.data());
        Q_EMIT businessOpened(guid);
        closeUnmodifiedBusinesses();
    });
}

void OpenBusinessesBackend::closeBusiness(const QString& guid)
{
    const QVector<OpenBusiness*>& editors = m_model->items();
    int row = -1;
    for (int i = 0; i < editors.size() && row < 0; ++i) {
        if (editors.at(i)->guid() == guid)
            row = i;
    }
    if (row < 0)
        return;
    OpenBusiness* closed = editors.at(row);
    OpenBusiness* neighbour = m_model->item(row + 1) ? m_model->item(row + 1) : m_model->item(row - 1);
    if (!m_current || m_current->guid() == guid)
        setCurrentBusiness(neighbour);
    const QPointer<OpenBusiness> guarded(closed);
    closed->busyObject()->runWhenIdle([this, guarded] {
        if (!guarded)
            return;
        const int at = m_model->items().indexOf(guarded.data());
        if (at < 0)
            return;
        // Its changes go with it: the backend is clean once no open editor is dirty.
        guarded->dirtyObject()->clear();
        m_model->removeAt(at);
    });
    Q_EMIT businessClosed(guid);
}

void OpenBusinessesBackend::closeUnmodifiedBusinesses()
{
    QStringList guids;
    for (const OpenBusiness* editor : m_model->items()) {
        if (editor != m_current && !editor->dirtyObject()->dirty())
            guids.append(editor->guid());
    }
    for (const QString& guid : qAsConst(guids))
        closeBusiness(guid);
}

void OpenBusinessesBackend::clear()
{
    if (m_current) {
        m_current = nullptr;
        Q_EMIT currentBusinessChanged();
    }
    m_dirtyObject->clear();
    m_model->clear();
}

void OpenBusinessesBackend::onSessionChanged()
{
    connect(session(), &OrvoSession::sigLoggedIn, this, &OpenBusinessesBackend::clear);
    if (session()->isLoggedIn())
        clear();
}
