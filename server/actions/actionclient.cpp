/*
 * Turns each request slot into a list of named parameters and sends it under a Function value,
 * then turns what comes back into signals. response() gets that Function value back and picks the
 * signal by it. Pushes take a second path: the constructor maps pairs of function signature and
 * event name to PushMapping values, and pushEvent() resolves an incoming id to one of them.
 * pushIds() builds its ids from the same three pairs, so a push added in one place has to be added
 * in the other, or it is either not listened for or not signalled.
 */
#include "actionclient.h"

#include "actions/actioncreate.h"
#include "actions/actiondelete.h"
#include "actions/actiongetproperties.h"
#include "actions/actionlist.h"
#include "actions/actionsave.h"
#include "actions/actionserver.h"
#include "actions/actionsetproperties.h"
#include "protocol/pushevent.h"
#include "protocol/responseevent.h"

#include <QVariant>

namespace AppServer {

namespace ActionClientDetail {

// The answer's text of name; empty when it lacks a valid one.
QString answerText(ResponseEvent* event, const QString& name)
{
    const QVariant value = event->param(name).value;
    return value.isValid() ? value.toString() : QString();
}

} // namespace ActionClientDetail

// The mappings have to stand before the first push arrives, because pushEvent() drops an id that
// resolves to none of them.
ActionClient::ActionClient(const AuthData& auth, Client* client)
    : ClientModule(auth, client)
{
    // The request slots may be invoked queued, by name: the argument types need their names.
    qRegisterMetaType<QList<EventData>>("QList<AppServer::EventData>");
    registerPushMapping(ActionCreate::staticSignature(), ActionCreate::eventName(ActionCreate::ActionCreated),
                        ActionCreatedPush);
    // The event name has to come from eventName(): it is "MailDeleted" here, so a name derived
    // from the signature, such as "ActionDeleted", would match no delete push.
    registerPushMapping(ActionDelete::staticSignature(), ActionDelete::eventName(ActionDelete::ActionDeleted),
                        ActionDeletedPush);
    registerPushMapping(ActionSetProperties::staticSignature(),
                        ActionSetProperties::eventName(ActionSetProperties::ActionModified), ActionModifiedPush);
}

QStringList ActionClient::pushIds()
{
    // A push id also holds the module name, which the mappings in the constructor are not given.
    const QString module = ActionServer::staticName();
    return {
        PushEvent::makeId(module, ActionCreate::staticSignature(), ActionCreate::eventName(ActionCreate::ActionCreated)),
        PushEvent::makeId(module, ActionDelete::staticSignature(), ActionDelete::eventName(ActionDelete::ActionDeleted)),
        PushEvent::makeId(module, ActionSetProperties::staticSignature(),
                          ActionSetProperties::eventName(ActionSetProperties::ActionModified)),
    };
}

void ActionClient::createAction(const QString& parentGuid, const QString& name, int value)
{
    // An empty name is sent as it is; the server then creates the action without writing a name.
    const QList<EventData> params{
        EventData(QStringLiteral("parentObjGuid"), parentGuid),
        EventData(QStringLiteral("name"), name),
        EventData(QStringLiteral("value"), value),
    };
    sendRequest<ActionServer, ActionCreate>(CreateAction, &params);
}

void ActionClient::deleteAction(const QString& guid)
{
    const QList<EventData> params{EventData(QStringLiteral("guid"), guid)};
    sendRequest<ActionServer, ActionDelete>(DeleteAction, &params);
}

void ActionClient::getActionProperties(const QStringList& guids, const QStringList& properties)
{
    // Both parameters have to be in the request even when a list is empty, since the server
    // refuses the read with ParameterError when either is absent.
    const QList<EventData> params = makeGetPropertiesEventData(guids, properties);
    sendRequest<ActionServer, ActionGetProperties>(GetActionProperties, &params);
}

void ActionClient::setActionProperties(const QString& guid, const QList<EventData>& properties)
{
    const QList<EventData> params = makeSetPropertiesEventData(guid, properties);
    sendRequest<ActionServer, ActionSetProperties>(SetActionProperties, &params);
}

void ActionClient::listActions(const QString& objectGuid)
{
    // The same object travels under a different parameter name per function: "parentGuid" here,
    // "parentObjGuid" when creating, "srcObjGuid" when saving. Under the wrong name the server
    // sees the parameter as absent.
    const QList<EventData> params{EventData(QStringLiteral("parentGuid"), objectGuid)};
    sendRequest<ActionServer, ActionList>(ListActions, &params);
}

void ActionClient::saveActions(const QString& objectGuid, const QJsonArray& actions)
{
    // Parameter values travel as QVariant, so each JSON object of the array becomes a QVariantMap
    // inside a QVariantList.
    const QList<EventData> params{
        EventData(QStringLiteral("srcObjGuid"), objectGuid),
        EventData(QStringLiteral("actions"), actions.toVariantList()),
    };
    sendRequest<ActionServer, ActionSave>(SaveActions, &params);
}

// Only OK answers get here, as the base reports other codes through sigError. A false flag in the
// created and deleted signals therefore means an OK answer without a guid, not a refused request.
void ActionClient::response(ResponseEvent* event, int functionId)
{
    switch (functionId) {
    case CreateAction: {
        const QString guid = ActionClientDetail::answerText(event, QStringLiteral("guid"));
        Q_EMIT sigActionCreated(!guid.isEmpty(), guid);
        break;
    }
    case DeleteAction: {
        const QString guid = ActionClientDetail::answerText(event, QStringLiteral("guid"));
        Q_EMIT sigActionDeleted(!guid.isEmpty(), guid);
        break;
    }
    // Reading properties and listing share one decoder because both answers carry their actions
    // under "objects".
    case GetActionProperties:
        Q_EMIT sigGetActionProperties(getPropertyObjectsFromResponse(event));
        break;
    case SetActionProperties:
        Q_EMIT sigSetActionProperties(ActionClientDetail::answerText(event, QStringLiteral("guid")));
        break;
    case ListActions:
        Q_EMIT sigActionList(getPropertyObjectsFromResponse(event));
        break;
    case SaveActions:
        Q_EMIT sigActionsSaved(ActionClientDetail::answerText(event, QStringLiteral("parentObjGuid")));
        break;
    default:
        break;
    }
}

void ActionClient::pushEvent(PushEvent* event, QString pushId)
{
    // A parameter the push lacks comes out as an empty text, because an invalid QVariant converts
    // to an empty QString.
    const auto text = [event](const char* name) { return event->param(QLatin1String(name)).value.toString(); };
    switch (resolvePushMapping(pushId)) {
    case ActionCreatedPush:
        Q_EMIT sigPushActionCreated(text("guid"), text("parentObjGuid"));
        break;
    // Only this signal passes on who made the change. The create push carries "requestUserGuid"
    // too, but its signal has no argument for it, and the delete push does not carry it.
    case ActionModifiedPush:
        Q_EMIT sigPushActionModified(text("guid"), text("requestUserGuid"), text("parentObjGuid"));
        break;
    case ActionDeletedPush:
        Q_EMIT sigPushActionDeleted(text("guid"), text("parentObjGuid"));
        break;
    default:
        break;
    }
}

} // namespace AppServer
