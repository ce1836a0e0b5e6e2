#pragma once

#include "framework/genericmodel.h"
#include "messaging/boardlistitem.h"
#include "session/sessionobject.h"

#include <QJsonObject>
#include <QPointer>
#include <QString>

class AsyncResult;
class DirtyObject;

namespace AppServer {
class BoardClient;
}

// The kanban boards the user can open, active or archived, filtered by a text the server
// matches; creates and deletes boards. Rows are shared BoardListItems, so names and colours
// follow the board cache; the list itself reloads on created and deleted boards and on the
// user's own changes (they move the board in the user's order), while another user's change
// only marks it dirty.
//
// A reload keeps the rows that stay, so delegates keep their state. After a reconnect the list
// reloads once, since pushes sent meanwhile are lost.
//
// GUI thread only.
class BoardListBackend : public SessionObject
{
    Q_OBJECT
    Q_PROPERTY(QString parentGuid READ parentGuid WRITE setParentGuid NOTIFY parentGuidChanged)
    Q_PROPERTY(GenericModelBase* model READ model CONSTANT)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
    Q_PROPERTY(bool archived READ archived WRITE setArchived NOTIFY archivedChanged)
    Q_PROPERTY(DirtyObject* dirtyObject READ dirtyObject CONSTANT)

public:
    explicit BoardListBackend(QObject* parent = nullptr);
    ~BoardListBackend() override;

    QString parentGuid() const { return m_parentGuid; }
    void setParentGuid(const QString& guid);
    GenericModel<BoardListItem>* model() const { return m_model; }
    QString filter() const { return m_filter; }
    void setFilter(const QString& filter);
    bool archived() const { return m_archived; }
    void setArchived(bool archived);
    DirtyObject* dirtyObject() const { return m_dirtyObject; }

    // Succeeds with {"boardGuid": guid}; the list follows with the server's push.
    Q_INVOKABLE AsyncResult* createBoard(const QString& parentGuid, const QJsonObject& props);
    Q_INVOKABLE AsyncResult* deleteBoard(const QString& guid);
    BoardListItem* makeBoardListItem(const QString& guid);

public Q_SLOTS:
    AsyncResult* load();
    void onPushBoardCreated(QString guid);
    void onPushBoardDeleted(QString guid);
    void onPushBoardModified(QString guid, QString requestUserGuid);

Q_SIGNALS:
    void parentGuidChanged();
    void filterChanged();
    void loaded();
    void archivedChanged();

protected:
    void onSessionChanged() override;

private:
    void onLoggedIn();
    void onLoggedOut();
    void releasePushClient();
    void applyList(const QJsonArray& objects);

    QPointer<AppServer::BoardClient> m_pushClient;
    QString m_parentGuid;
    GenericModel<BoardListItem>* m_model;
    QString m_filter;
    DirtyObject* m_dirtyObject;
    bool m_archived = false;
};
