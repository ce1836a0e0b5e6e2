#pragma once

#include "business/invoiceclient.h"
#include "framework/genericmodel.h"
#include "invoicing/invoicelistitem.h"
#include "session/sessionobject.h"

#include <QJsonArray>
#include <QPointer>
#include <QString>
#include <QStringList>

class InvoiceFinderConfig;

// The invoices or offers the finder lists, a page at a time in the server's order, and the
// invoices in payment arrears. The list answer names the documents only; each row is a shared
// InvoiceListItem that shows the session's record of its guid, so a row follows the server's
// changes of its document while the list's members and order change only with a load.
//
// Statuses, sorting and the business come from the finder settings (config), whose document
// QML names; a load waits until they are loaded. A load from the first page replaces the rows
// (keeping the objects of the rows that stay) and renews the overdue list; a further page is
// appended without the rows that are listed already, so that a row shows once even when the
// server's order moved since the page before.
//
// A document created anywhere appends the next page; a changed one renews the overdue list.
// Every login empties both lists and renews the push module; a reconnect keeps them and reloads
// a list that shows rows, since the pushes sent meanwhile are lost.
//
// GUI thread only.
class InvoiceListBackend : public SessionObject
{
    Q_OBJECT
    /// The backend itself.
    Q_PROPERTY(InvoiceListBackend* object READ object CONSTANT)
    /// The found documents; roles are InvoiceListItem's properties.
    Q_PROPERTY(GenericModelBase* model READ model CONSTANT)
    /// Sent invoices due before today, the longest overdue first; empty for offers.
    Q_PROPERTY(GenericModelBase* overdueModel READ overdueModel CONSTANT)
    /// The finder's stored settings; QML names the document.
    Q_PROPERTY(InvoiceFinderConfig* config READ config CONSTANT)
    /// Words the number or name must match; applies at the next load.
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
    /// False: invoices, true: offers; applies at the next load and to rows made from then on.
    Q_PROPERTY(bool invoiceOfferStyle READ invoiceOfferStyle WRITE setInvoiceOfferStyle NOTIFY
                   invoiceOfferStyleChanged)
    /// Only documents of these customers (none: every customer); applies at the next load.
    Q_PROPERTY(QStringList filterCustomerGuids READ filterCustomerGuids WRITE setFilterCustomerGuids NOTIFY
                   filterChanged)

public:
    // Rows asked for per page, also for the overdue list.
    static constexpr int PageSize = 100;

    explicit InvoiceListBackend(QObject* parent = nullptr);
    ~InvoiceListBackend() override;

    InvoiceListBackend* object() { return this; }
    GenericModelBase* model() const { return m_model; }
    GenericModelBase* overdueModel() const { return m_overdueModel; }
    GenericModel<InvoiceListItem>* invoices() const { return m_model; }
    GenericModel<InvoiceListItem>* overdueInvoices() const { return m_overdueModel; }
    InvoiceFinderConfig* config() const { return m_config; }
    QString filter() const { return m_filter; }
    bool invoiceOfferStyle() const { return m_invoiceOfferStyle; }
    QStringList filterCustomerGuids() const { return m_filterCustomerGuids; }

    void setFilter(const QString& filter);
    void setInvoiceOfferStyle(bool offer);
    void setFilterCustomerGuids(const QStringList& guids);

    // The first row of model showing guid; -1 for none. The overdue list is not searched.
    Q_INVOKABLE int invoiceIndex(const QString& guid) const;
    // A shared row of guid in the backend's style, owned by the backend, whose record loading
    // keeps the backend busy.
    InvoiceListItem* makeInvoiceListItem(const QString& guid);
    // Empties both lists and the filter text, the latter without filterChanged().
    void clear();

public Q_SLOTS:
    // Runs once the backend is idle (settings loaded, the previous load done). clean: the first
    // page replaces the rows and the overdue list is renewed; else the next page is appended.
    // loaded() follows when the answers and the records of new rows are in; without a session
    // nothing happens.
    void load(bool clean = true);

Q_SIGNALS:
    void loaded();
    void filterChanged();
    void invoiceOfferStyleChanged();

protected Q_SLOTS:
    // Asks for the Sent invoices by due date; nothing for offers or without a connection.
    void loadOverdueInvoices();
    // position -1: objects replace the rows; else they are inserted there (one) or appended.
    void onInvoiceList(const QJsonArray& objects, int position = -1);

protected:
    void onSessionChanged() override;

private:
    void sendLoad(bool clean);
    AppServer::InvoiceClient::FilterOptions listOptions(bool clean) const;
    void applyOverdueList(const QJsonArray& objects);
    void replaceRows(GenericModel<InvoiceListItem>* model, const QStringList& guids);
    void appendRows(const QStringList& guids, int position);
    void onLoggedIn();
    void onReconnected();
    void releasePushClient();

    GenericModel<InvoiceListItem>* m_model;
    GenericModel<InvoiceListItem>* m_overdueModel;
    InvoiceFinderConfig* m_config;
    QPointer<AppServer::InvoiceClient> m_pushClient;
    QString m_filter;
    QStringList m_filterCustomerGuids;
    bool m_invoiceOfferStyle = false;
};
