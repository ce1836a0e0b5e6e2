#pragma once

#include "business/businesslistitem.h"
#include "framework/genericmodel.h"
#include "session/sessionobject.h"

#include <QJsonArray>
#include <QPointer>
#include <QString>

namespace AppServer {
class BusinessClient;
}

// Every business of the account, for the business finder, the invoice editor and the window's
// tint. The list answer names the businesses only; each row is a shared BusinessListItem whose
// record loads itself and follows the server's changes, so loaded() comes once the rows' values
// are there. A reload keeps the rows that stay. A newly created business reloads the list. Every
// login empties the rows and renews the push module (another user may see other businesses);
// a list that was asked for, also before the session was logged in, is read again for the user
// now logged in, so its views never stay empty after a login.
//
// GUI thread only.
class BusinessListBackend : public SessionObject
{
    Q_OBJECT
    Q_PROPERTY(BusinessListBackend* object READ object CONSTANT)
    Q_PROPERTY(GenericModelBase* model READ model CONSTANT)

public:
    explicit BusinessListBackend(QObject* parent = nullptr);
    ~BusinessListBackend() override;

    BusinessListBackend* object() { return this; }
    GenericModelBase* model() const { return m_model; }
    GenericModel<BusinessListItem>* items() const { return m_model; }

    // The first row of guid; -1 for an empty guid or none.
    Q_INVOKABLE int businessIndex(const QString& guid) const;
    Q_INVOKABLE void clear();
    // A shared row of guid, owned by the backend, whose loading keeps the backend busy.
    BusinessListItem* makeBusinessListItem(const QString& guid);

public Q_SLOTS:
    // Runs once the backend is idle; without a session or connection nothing is sent now, and the
    // list is read at the next login.
    void load();

Q_SIGNALS:
    void loaded();

protected:
    void onSessionChanged() override;

private:
    void sendLoad();
    void applyList(const QJsonArray& objects);
    void onLoggedIn();
    void releasePushClient();

    GenericModel<BusinessListItem>* m_model;
    QPointer<AppServer::BusinessClient> m_pushClient;
    // Whether a view asked for the list: each login reads it again.
    bool m_wanted = false;
};
