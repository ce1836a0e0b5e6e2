/*
 * Lets a page work with several open invoice editors by handing its calls to m_editors. That list
 * answers through the callbacks given to it in the constructor, which turn its events into the
 * signals of this class and pass the current style to an editor.
 */
#include "openinvoicesbackend.h"

#include "invoicing/modifiedinvoicesfilter.h"

OpenInvoicesBackend::OpenInvoicesBackend(QObject* parent)
    : SessionObject(parent)
    , m_editors(this, {[this] { Q_EMIT currentInvoiceChanged(); },
                       [this](const QString& guid) { Q_EMIT invoiceOpened(guid); },
                       [this](const QString& guid) { Q_EMIT invoiceClosed(guid); },
                       // The record view takes its style before it takes a record.
                       [this](OpenInvoice* editor) { editor->setInvoiceOfferStyle(m_invoiceOfferStyle); }})
    , m_filter(new ModifiedInvoicesFilter(this))
{
    m_editors.setFilter(m_filter);
}

QSortFilterProxyModel* OpenInvoicesBackend::modifiedInvoicesFilter() const
{
    return m_filter;
}

OpenInvoice* OpenInvoicesBackend::findOpenInvoice(const QString& guid) const
{
    // The empty guid is answered here, so that it cannot match an editor whose own guid is still
    // empty.
    return guid.isEmpty() ? nullptr : m_editors.find(guid);
}

OpenInvoice* OpenInvoicesBackend::createInvoice()
{
    return m_editors.create();
}

void OpenInvoicesBackend::setCurrentInvoice(OpenInvoice* editor)
{
    m_editors.setCurrent(editor);
}

void OpenInvoicesBackend::openInvoice(const QString& guid)
{
    m_editors.open(guid);
}

void OpenInvoicesBackend::closeInvoice(const QString& guid)
{
    m_editors.close(guid);
}

void OpenInvoicesBackend::closeUnmodifiedInvoices()
{
    m_editors.closeUnmodified();
}

void OpenInvoicesBackend::setInvoiceOfferStyle(bool offer)
{
    if (offer == m_invoiceOfferStyle)
        return;
    // Stored before the signal, so a handler that creates an editor already works with the new
    // style.
    m_invoiceOfferStyle = offer;
    Q_EMIT invoiceOfferStyleChanged();
}

void OpenInvoicesBackend::clear()
{
    m_editors.clear();
}

void OpenInvoicesBackend::onSessionChanged()
{
    connect(session(), &OrvoSession::sigLoggedIn, this, &OpenInvoicesBackend::clear);
    // A session that is logged in already has sent its signal, so this case is handled directly.
    if (session()->isLoggedIn())
        clear();
}
