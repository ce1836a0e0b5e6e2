#pragma once

#include "framework/genericmodel.h"
#include "session/sessionobject.h"
#include "users/userfinderconfig.h"
#include "session/userlistdataitem.h"

#include <QJsonArray>
#include <QPointer>
#include <QString>

namespace AppServer {
class UserClient;
}

// The account's users that match a filter text, one row per user in the server's order (the sort
// role and direction of the finder options, config), for pickers and mention menus. Rows show the session's cached user records; a reload
// keeps the row objects of users that stay, so delegates keep their state. Every user created or
// changed anywhere reloads the list.
//
// loaded() follows a load once the answer is applied and every record it brought into the
// cache has loaded (or the request failed). New finder options reload a list that has loaded.
//
// GUI thread only.
class UserListBackend : public SessionObject
{
    Q_OBJECT
    /// The rows; roles are UserListDataItem's properties.
    Q_PROPERTY(GenericModelBase* model READ model CONSTANT FINAL)
    /// Text the server matches against login, first and last name; a change does not reload.
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged FINAL)
    /// Lists archived users only, else only users that are not archived; a change does not reload.
    Q_PROPERTY(bool archived READ archived WRITE setArchived NOTIFY archivedChanged FINAL)
    /// The finder options: sort role and direction, stored on the server.
    Q_PROPERTY(UserFinderConfig* config READ config CONSTANT FINAL)

public:
    // One request lists at most this many users; the list has no pages.
    static constexpr int MaxUsers = 10000;

    explicit UserListBackend(QObject* parent = nullptr);
    ~UserListBackend() override;

    GenericModelBase* model() const { return m_model; }
    GenericModel<UserListDataItem>* users() const { return m_model; }
    QString filter() const { return m_filter; }
    void setFilter(const QString& filter);
    bool archived() const { return m_archived; }
    void setArchived(bool archived);
    UserFinderConfig* config() const { return m_config; }
    // A load completed since the last clear() or logout.
    bool listLoaded() const { return m_listLoaded; }

    // Row of the first user with this guid; -1 for none.
    Q_INVOKABLE int userIndex(const QString& guid) const;
    // First user with this e-mail address; null for none.
    Q_INVOKABLE UserListDataItem* findByEmail(const QString& email) const;

public Q_SLOTS:
    // Queued behind a load under way; nothing without a session or a connection.
    void loadUserList();
    // Removes every row; the finder options no longer reload the list.
    void clear();

Q_SIGNALS:
    void filterChanged();
    void archivedChanged();
    void loaded();

protected Q_SLOTS:
    void onUserList(const QJsonArray& objects);

protected:
    void onSessionChanged() override;

private:
    void sendListRequest();
    void subscribePushEvents();
    void releasePushClient();
    void reloadOnNewConfig();
    UserListDataItem* makeItem(const QString& guid);

    GenericModel<UserListDataItem>* m_model = nullptr;
    QPointer<AppServer::UserClient> m_pushClient;
    UserFinderConfig* m_config = nullptr;
    QString m_filter;
    bool m_archived = false;
    bool m_listLoaded = false;
};
