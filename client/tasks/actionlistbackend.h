#pragma once

#include "framework/genericmodel.h"
#include "session/sessionobject.h"
#include "tasks/actionobject.h"

#include <QJsonArray>
#include <QPointer>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QString>

class AsyncResult;
class DirtyObject;
class EnabledActionsFilter;

namespace AppServer {
class ActionClient;
}

// The checklist actions of one object (a task): loads them into a list model, lets the view add,
// tick, disable, reorder and flag them for removal, and writes the whole list back in one
// request. Single actions can be written and re-read alone, as the active-task rows do when the
// user ticks one there. With live set, another session's change of a listed action is re-read.
//
// Every request keeps the backend busy while its client module lives. The module kept for
// pushes does not.
//
// GUI thread only.
class ActionListBackend : public SessionObject
{
    Q_OBJECT
    /// Every action in the order save writes; roles are ActionObject's properties.
    Q_PROPERTY(GenericModelBase* model READ model CONSTANT FINAL)
    /// The actions with value 0 or 100.
    Q_PROPERTY(QSortFilterProxyModel* enabledActionsModel READ enabledActionsModel CONSTANT FINAL)
    /// Dirty while any action is, or after an add or a reorder; cleaned by each list answer.
    Q_PROPERTY(DirtyObject* dirtyObject READ dirtyObject CONSTANT FINAL)
    /// The object whose actions are listed.
    Q_PROPERTY(QString parentObjectGuid READ parentObjectGuid WRITE setParentObjectGuid NOTIFY parentObjectGuidChanged
                   FINAL)
    /// Re-read a listed action when another session changes it.
    Q_PROPERTY(bool live READ live WRITE setLive NOTIFY liveChanged FINAL)

public:
    explicit ActionListBackend(QObject* parent = nullptr);
    ~ActionListBackend() override;

    GenericModelBase* model() const { return m_model; }
    GenericModel<ActionObject>* actions() const { return m_model; }
    QSortFilterProxyModel* enabledActionsModel() const;
    DirtyObject* dirtyObject() const { return m_dirtyObject; }
    QString parentObjectGuid() const { return m_parentObjectGuid; }
    bool live() const { return m_live; }

    void setParentObjectGuid(const QString& guid);
    void setLive(bool live);

    Q_INVOKABLE ActionObject* createAction();
    Q_INVOKABLE void toggleActionStatus(int index);
    // -1 when the action is not in the list.
    Q_INVOKABLE int indexFromObject(ActionObject* action) const;
    Q_INVOKABLE void disableAction(int index);
    Q_INVOKABLE void enableAction(int index);

public Q_SLOTS:
    void load(const QString& parentObjectGuid);
    // Writes every named action not flagged for removal, in row order; the server makes the
    // object's list equal to it. Succeeds only on the server's confirmation; the dirty state
    // stays as it is either way, the owner cleans it (or reloads) after its own save.
    AsyncResult* save();
    void reloadSingleAction(const QString& actionGuid);
    void saveSingleAction(const QString& actionGuid);
    void clear();

Q_SIGNALS:
    void parentObjectGuidChanged();
    // A view focuses the new row.
    void actionCreated(ActionObject* action);
    // Once idle after a load, whether the answer came or not.
    void loaded();
    void liveChanged();

protected Q_SLOTS:
    void onActionList(const QJsonArray& objects);
    void subscribePushEvents();
    void onPushActionModified(const QString& guid, const QString& requestUserGuid, const QString& parentObjGuid);

protected:
    void onSessionChanged() override;

private:
    // A request module that keeps the backend busy while it lives; null without session.
    AppServer::ActionClient* requestClient();
    ActionObject* makeAction();
    ActionObject* actionByGuid(const QString& guid) const;
    void onLoggedIn();
    void releasePushClient();

    GenericModel<ActionObject>* m_model = nullptr;
    EnabledActionsFilter* m_enabledActions = nullptr;
    DirtyObject* m_dirtyObject = nullptr;
    QString m_parentObjectGuid;
    QSet<QString> m_loadedGuids;
    QPointer<AppServer::ActionClient> m_pushClient;
    bool m_live = false;
};
