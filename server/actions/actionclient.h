#pragma once

#include "connection/clientmodule.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace AppServer {

// The client side of the module "ActionServer": creates, deletes, reads, changes, lists and
// saves the actions (checklist items) of an object, and turns the action pushes into signals.
//
// Threads: the request slots may be called from any thread; requests leave from the module's
// thread and wait 60,000 ms for their answer. An answer with any code but OK is reported only
// through the base's sigError; no answer in time through sigTimeout with the Function value.
//
// To receive pushes, listen with listenToPushEvent to the ids of pushIds(). A deletion arrives
// under the event name "MailDeleted", which the server gives its delete pushes.
class ActionClient : public ClientModule
{
    Q_OBJECT

public:
    enum Function {
        CreateAction = 0,
        DeleteAction = 1,
        GetActionProperties = 2,
        SetActionProperties = 3,
        ListActions = 4,
        SaveActions = 5,
    };
    Q_ENUM(Function)

    // Push mapping ids, see resolvePushMapping.
    enum PushMapping {
        ActionCreatedPush = 0,
        ActionModifiedPush = 1,
        ActionDeletedPush = 2,
    };

    ActionClient(const AuthData& auth, Client* client);

    // The push ids of the three mapped pushes: created, deleted, modified.
    static QStringList pushIds();

public Q_SLOTS:
    // Sends "parentObjGuid", "name" and "value", always all three. Answer: sigActionCreated.
    void createAction(const QString& parentGuid, const QString& name, int value);
    // Sends "guid". Answer: sigActionDeleted.
    void deleteAction(const QString& guid);
    // Sends "guids" and "properties". Answer: sigGetActionProperties.
    void getActionProperties(const QStringList& guids, const QStringList& properties);
    // Sends "objects" with one object: "guid" and the properties. Answer: sigSetActionProperties
    // with an empty guid (the server answers no data).
    void setActionProperties(const QString& guid, const QList<AppServer::EventData>& properties);
    // Sends "parentGuid". Answer: sigActionList.
    void listActions(const QString& objectGuid);
    // Sends "srcObjGuid" and "actions" (the array as a list; each element {"guid" (empty for a
    // new action), "name", "value"}); the array becomes the object's whole list, so an empty
    // one deletes every action of the object. Answer: sigActionsSaved.
    void saveActions(const QString& objectGuid, const QJsonArray& actions);

Q_SIGNALS:
    void sigActionList(QJsonArray objects);
    // created is false, and the guid empty, when the answer names no guid.
    void sigActionCreated(bool created, QString guid);
    void sigActionDeleted(bool deleted, QString guid);
    void sigGetActionProperties(QJsonArray objects);
    void sigSetActionProperties(QString guid);
    void sigActionsSaved(QString parentObjectGuid);
    void sigPushActionCreated(QString guid, QString parentObjGuid);
    void sigPushActionDeleted(QString guid, QString parentObjGuid);
    void sigPushActionModified(QString guid, QString requestUserGuid, QString parentObjGuid);
    // Never emitted: saving sends no push. Kept for the backends that connect it.
    void sigPushActionsSaved(QString parentObjectGuid);

protected Q_SLOTS:
    void response(AppServer::ResponseEvent* event, int functionId) override;
    void pushEvent(AppServer::PushEvent* event, QString pushId) override;
};

} // namespace AppServer
