#pragma once

#include "business/customerlistitem.h"
#include "framework/genericmodel.h"
#include "session/sessionobject.h"

#include <QJsonArray>
#include <QPointer>
#include <QString>

namespace AppServer {
class CustomerClient;
}

// The customers whose name or firm matches filter, in name order, a page of PageSize at a time:
// load() (clean) starts over, load(false) appends the next page. Rows hold private records
// filled from the list answer, so a page costs one request; delegates that must follow later
// changes show a shared CustomerListItem of the row's guid.
//
// Each customer shows once: a page that the server's order has shifted (a customer created
// meanwhile) repeats guids already listed, and those are skipped. A newly created customer
// appends the next page. Rows and the push module are renewed at every login.
//
// GUI thread only.
class CustomerListBackend : public SessionObject
{
    Q_OBJECT
    Q_PROPERTY(CustomerListBackend* object READ object CONSTANT)
    Q_PROPERTY(GenericModelBase* model READ model CONSTANT)
    /// The search text; changing it does not reload.
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)

public:
    static constexpr int PageSize = 100;

    explicit CustomerListBackend(QObject* parent = nullptr);
    ~CustomerListBackend() override;

    CustomerListBackend* object() { return this; }
    GenericModelBase* model() const { return m_model; }
    GenericModel<CustomerListItem>* items() const { return m_model; }
    QString filter() const { return m_filter; }
    void setFilter(const QString& filter);

    // The first row of guid; -1 for an empty guid or none.
    Q_INVOKABLE int customerIndex(const QString& guid) const;
    // Empties the rows and, quietly, the filter.
    Q_INVOKABLE void clear();
    // A row of guid with a private record, owned by the backend.
    CustomerListItem* makeCustomerListItem(const QString& guid);

public Q_SLOTS:
    // Runs once the backend is idle; without a session or connection nothing happens.
    void load(bool clean);
    void load() { load(true); }

Q_SIGNALS:
    void loaded();
    void filterChanged();

protected:
    void onSessionChanged() override;

private:
    void sendLoad(bool clean);
    void applyList(const QJsonArray& objects);
    void appendPage(const QJsonArray& objects);
    void onLoggedIn();
    void releasePushClient();

    GenericModel<CustomerListItem>* m_model;
    QPointer<AppServer::CustomerClient> m_pushClient;
    QString m_filter;
};
