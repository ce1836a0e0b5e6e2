#pragma once

#include "framework/genericmodel.h"
#include "session/sessionobject.h"
#include "users/userlistdataitem.h"

#include <QJsonArray>
#include <QPointer>
#include <QString>

namespace AppServer {
class UserClient;
}

// The account's users that match a filter text, one row per user in the server's order (by login
// name), for pickers and mention menus. Rows show the session's cached user records; a reload
// keeps the row objects of users that stay, so delegates keep their state. Every user created or
// changed anywhere reloads the list.
//
// loaded() follows a load once the answer is applied and every record it brought into the
// cache has loaded (or the request failed).
//
// GUI thread only.
class UserListBackend : public SessionObject
{
    Q_OBJECT
    /// The rows; roles are UserListDataItem's properties.
    Q_PROPERTY(GenericModelBase* model READ model CONSTANT FINAL)
    /// Text the server matches against login, first and last name; a change does not reload.
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged FINAL)

public:
    // One request lists at most this many users; the list has no pages.
    static constexpr int MaxUsers = 10000;

    explicit UserListBackend(QObject* parent = nullptr);
    ~UserListBackend() override;

    GenericModelBase* model() const { return m_model; }
    GenericModel<UserListDataItem>* users() const { return m_model; }
    QString filter() const { return m_filter; }
    void setFilter(const QString& filter);

    // Row of the first user with this guid; -1 for none.
    Q_INVOKABLE int userIndex(const QString& guid) const;
    // First user with this e-mail address; null for none.
    Q_INVOKABLE UserListDataItem* findByEmail(const QString& email) const;

public Q_SLOTS:
    // Queued behind a load under way; nothing without a session or a connection.
    void loadUserList();
    void clear();

Q_SIGNALS:
    void filterChanged();
    void loaded();

protected Q_SLOTS:
    void onUserList(const QJsonArray& objects);

protected:
    void onSessionChanged() override;

private:
    void sendListRequest();
    void subscribePushEvents();
    void releasePushClient();
    UserListDataItem* makeItem(const QString& guid);

    GenericModel<UserListDataItem>* m_model = nullptr;
    QPointer<AppServer::UserClient> m_pushClient;
    QString m_filter;
};
