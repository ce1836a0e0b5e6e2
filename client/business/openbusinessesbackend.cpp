/*
 * Offers the session's open business editors to QML and other callers by passing calls on to
 * m_editors, an OpenEditorList, whose three notices come back out as this object's signals.
 */
#include "openbusinessesbackend.h"

#include "business/modifiedbusinessesfilter.h"

OpenBusinessesBackend::OpenBusinessesBackend(QObject* parent)
    : SessionObject(parent)
    , m_editors(this, {[this] { Q_EMIT currentBusinessChanged(); },
                       [this](const QString& guid) { Q_EMIT businessOpened(guid); },
                       [this](const QString& guid) { Q_EMIT businessClosed(guid); }})
    , m_filter(new ModifiedBusinessesFilter(this))
{
    // Has to precede the first create(), which connects the new editor's dirty object to this
    // filter.
    m_editors.setFilter(m_filter);
}

QSortFilterProxyModel* OpenBusinessesBackend::modifiedBusinessesFilter() const
{
    return m_filter;
}

OpenBusiness* OpenBusinessesBackend::findOpenBusiness(const QString& guid) const
{
    return m_editors.find(guid);
}

OpenBusiness* OpenBusinessesBackend::createBusiness()
{
    return m_editors.create();
}

void OpenBusinessesBackend::setCurrentBusiness(OpenBusiness* editor)
{
    m_editors.setCurrent(editor);
}

void OpenBusinessesBackend::openBusiness(const QString& guid)
{
    m_editors.open(guid);
}

void OpenBusinessesBackend::closeBusiness(const QString& guid)
{
    m_editors.close(guid);
}

void OpenBusinessesBackend::closeUnmodifiedBusinesses()
{
    m_editors.closeUnmodified();
}

void OpenBusinessesBackend::clear()
{
    m_editors.clear();
}

void OpenBusinessesBackend::onSessionChanged()
{
    // The signal tells only of logins still to come, so a session that is already logged in is
    // cleared at once below.
    connect(session(), &OrvoSession::sigLoggedIn, this, &OpenBusinessesBackend::clear);
    if (session()->isLoggedIn())
        clear();
}
