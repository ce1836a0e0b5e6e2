#include "opencustomersbackend.h"

#include "business/modifiedcustomersfilter.h"
#include "framework/dirtyobject.h"

#include <QPointer>
#include <QStringList>

OpenCustomersBackend::OpenCustomersBackend(QObject* parent)
    : SessionObject(parent)
    , m_dirtyObject(new DirtyObject(this))
    , m_model(new GenericModel<OpenCustomer>(this))
    , m_filter(new ModifiedCustomersFilter(this))
{
    m_filter->setSourceModel(m_model);
}

QSortFilterProxyModel* OpenCustomersBackend::modifiedCustomersFilter() const
{
    return m_filter;
}

OpenCustomer* OpenCustomersBackend::findOpenCustomer(const QString& guid) const
{
    for (OpenCustomer* editor : m_model->items()) {
        if (editor->guid() == guid)
            return editor;
    }
    return nullptr;
}

OpenCustomer* OpenCustomersBackend::createCustomer()
{
    auto* editor = new OpenCustomer(this);
    editor->setSession(session());
    busyObject()->connectBusyObject(editor->busyObject());
    m_dirtyObject->connectDirtyObject(editor->dirtyObject());
    connect(editor->dirtyObject(), &DirtyObject::dirtyChanged, m_filter, &QSortFilterProxyModel::invalidate);
    return editor;
}

void OpenCustomersBackend::setCurrentCustomer(OpenCustomer* editor)
{
    if (editor == m_current)
        return;
    m_current = editor;
    Q_EMIT currentCustomerChanged();
}

void OpenCustomersBackend::openCustomer(const QString& guid)
{
    if (busyObject()->count() > 0)
        return;
    if (guid.isEmpty()) {
        m_current = nullptr;
        Q_EMIT currentCustomerChanged();
        Q_EMIT customerOpened(guid);
        return;
    }
    if (OpenCustomer* open = findOpenCustomer(guid)) {
        setCurrentCustomer(open);
        Q_EMIT customerOpened(guid);
        closeUnmodifiedCustomers();
        return;
    }
    OpenCustomer* editor = createCustomer();
    editor->load(guid);
    const QPointer<OpenCustomer> guarded(editor);
    busyObject()->runWhenIdle([this, guarded, guid] {
        // A login meanwhile dropped it.
        if (!guarded)
            return;
        m_model->append(guarded.data());
        setCurrentCustomer(guarded.data());
        Q_EMIT customerOpened(guid);
        closeUnmodifiedCustomers();
    });
}

void OpenCustomersBackend::closeCustomer(const QString& guid)
{
    const QVector<OpenCustomer*>& editors = m_model->items();
    int row = -1;
    for (int i = 0; i < editors.size() && row < 0; ++i) {
        if (editors.at(i)->guid() == guid)
            row = i;
    }
    if (row < 0)
        return;
    OpenCustomer* closed = editors.at(row);
    OpenCustomer* neighbour = m_model->item(row + 1) ? m_model->item(row + 1) : m_model->item(row - 1);
    if (!m_current || m_current->guid() == guid)
        setCurrentCustomer(neighbour);
    const QPointer<OpenCustomer> guarded(closed);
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
    Q_EMIT customerClosed(guid);
}

void OpenCustomersBackend::closeUnmodifiedCustomers()
{
    QStringList guids;
    for (const OpenCustomer* editor : m_model->items()) {
        if (editor != m_current && !editor->dirtyObject()->dirty())
            guids.append(editor->guid());
    }
    for (const QString& guid : qAsConst(guids))
        closeCustomer(guid);
}

void OpenCustomersBackend::clear()
{
    if (m_current) {
        m_current = nullptr;
        Q_EMIT currentCustomerChanged();
    }
    m_dirtyObject->clear();
    m_model->clear();
}

void OpenCustomersBackend::onSessionChanged()
{
    connect(session(), &OrvoSession::sigLoggedIn, this, &OpenCustomersBackend::clear);
    if (session()->isLoggedIn())
        clear();
}
