/*
 * Keeps the customer editors in an OpenEditorList, which does the opening, closing and choosing of
 * the current one, and turns its three notices into signals.
 */
#include "opencustomersbackend.h"

#include "business/modifiedcustomersfilter.h"

OpenCustomersBackend::OpenCustomersBackend(QObject* parent)
    : SessionObject(parent)
    , m_editors(this, {[this] { Q_EMIT currentCustomerChanged(); },
                       [this](const QString& guid) { Q_EMIT customerOpened(guid); },
                       [this](const QString& guid) { Q_EMIT customerClosed(guid); }})
    , m_filter(new ModifiedCustomersFilter(this))
{
    // Also gives the filter the list's model as its source; create() relies on the filter being
    // set when it connects an editor's dirtyChanged to invalidate().
    m_editors.setFilter(m_filter);
}

QSortFilterProxyModel* OpenCustomersBackend::modifiedCustomersFilter() const
{
    return m_filter;
}

OpenCustomer* OpenCustomersBackend::findOpenCustomer(const QString& guid) const
{
    return m_editors.find(guid);
}

OpenCustomer* OpenCustomersBackend::createCustomer()
{
    return m_editors.create();
}

void OpenCustomersBackend::setCurrentCustomer(OpenCustomer* editor)
{
    m_editors.setCurrent(editor);
}

void OpenCustomersBackend::openCustomer(const QString& guid)
{
    m_editors.open(guid);
}

void OpenCustomersBackend::closeCustomer(const QString& guid)
{
    m_editors.close(guid);
}

void OpenCustomersBackend::closeUnmodifiedCustomers()
{
    m_editors.closeUnmodified();
}

void OpenCustomersBackend::clear()
{
    m_editors.clear();
}

void OpenCustomersBackend::onSessionChanged()
{
    // Later logins arrive by the signal; one that came before the session was set is caught by the
    // test below.
    connect(session(), &OrvoSession::sigLoggedIn, this, &OpenCustomersBackend::clear);
    if (session()->isLoggedIn())
        clear();
}
