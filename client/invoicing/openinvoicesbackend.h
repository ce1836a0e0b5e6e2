#pragma once

#include "business/openeditorlist.h"
#include "framework/genericmodel.h"
#include "invoicing/openinvoice.h"
#include "session/sessionobject.h"

#include <QSortFilterProxyModel>
#include <QString>

class DirtyObject;
class ModifiedInvoicesFilter;

// The invoice editors, or the offer editors (invoiceOfferStyle), open on a page: the current
// one and every other one with unsaved changes, in the order they were opened. Opening a
// document makes its editor current, reusing an open one with its changes, and closes every
// other clean editor. The dirty object is dirty while any open editor is, and the filter lists
// the dirty editors.
//
// Every login (not a reconnect) closes all editors: another user must not see them. A
// reconnect keeps them with their unsaved values.
//
// GUI thread only.
class OpenInvoicesBackend : public SessionObject
{
    Q_OBJECT
    Q_PROPERTY(OpenInvoicesBackend* object READ object CONSTANT)
    Q_PROPERTY(DirtyObject* dirtyObject READ dirtyObject CONSTANT)
    /// The open editors (OpenInvoice) in the order they were added.
    Q_PROPERTY(GenericModelBase* model READ model CONSTANT)
    /// The open editors with unsaved changes.
    Q_PROPERTY(QSortFilterProxyModel* modifiedInvoicesFilter READ modifiedInvoicesFilter CONSTANT)
    /// The editor the page shows; null for none.
    Q_PROPERTY(OpenInvoice* currentInvoice READ currentInvoice NOTIFY currentInvoiceChanged)
    /// False: invoices; true: offers. Counts for the editors opened later.
    Q_PROPERTY(bool invoiceOfferStyle READ invoiceOfferStyle WRITE setInvoiceOfferStyle NOTIFY invoiceOfferStyleChanged)

public:
    explicit OpenInvoicesBackend(QObject* parent = nullptr);

    OpenInvoicesBackend* object() { return this; }
    DirtyObject* dirtyObject() const { return m_editors.dirtyObject(); }
    GenericModelBase* model() const { return m_editors.model(); }
    GenericModel<OpenInvoice>* editors() const { return m_editors.model(); }
    QSortFilterProxyModel* modifiedInvoicesFilter() const;
    OpenInvoice* currentInvoice() const { return m_editors.current(); }
    bool invoiceOfferStyle() const { return m_invoiceOfferStyle; }

    // The first open editor of guid; null for an empty guid or none.
    Q_INVOKABLE OpenInvoice* findOpenInvoice(const QString& guid) const;
    // Removes the editor of guid, dropping its changes, once it is idle; the next editor (else
    // the previous one) becomes current when it was current.
    Q_INVOKABLE void closeInvoice(const QString& guid);
    // Ignored while an editor loads or saves. An empty guid shows no document.
    Q_INVOKABLE void openInvoice(const QString& guid);

    // A new editor of the backend's style and session, not yet a row.
    OpenInvoice* createInvoice();
    void setCurrentInvoice(OpenInvoice* editor);
    // Closes every editor that is neither current nor dirty.
    void closeUnmodifiedInvoices();
    void setInvoiceOfferStyle(bool offer);

public Q_SLOTS:
    void clear();

Q_SIGNALS:
    void currentInvoiceChanged();
    void invoiceOpened(QString guid);
    void invoiceClosed(QString guid);
    void invoiceOfferStyleChanged();

protected:
    void onSessionChanged() override;

private:
    OpenEditorList<OpenInvoice> m_editors;
    ModifiedInvoicesFilter* m_filter;
    bool m_invoiceOfferStyle = false;
};
