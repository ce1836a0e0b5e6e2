/*
 * Turns method calls into requests to UserServer, and the answers and pushes back into signals. A
 * request carries a Function value, and response picks the signal by that value, so the sending
 * method and the case there must use the same constant. Pushes take a second path: the constructor
 * maps function and event names to PushMapping values, and pushEvent resolves the incoming id to
 * such a value before it reads the parameters. The parameter names are a contract with the server
 * functions and must be spelled alike on both sides.
 */
#include "userclient.h"

#include "protocol/pushevent.h"
#include "protocol/responseevent.h"
#include "users/userchangeemail.h"
#include "users/usercreate.h"
#include "users/userdelete.h"
#include "users/userexists.h"
#include "users/usergetproperties.h"
#include "users/userlist.h"
#include "users/userlogout.h"
#include "users/userserver.h"
#include "users/usersetproperties.h"

#include <QVariant>

namespace AppServer {

namespace {

// The answer's text of name; empty when it lacks a valid one.
QString userAnswerText(ResponseEvent* event, const QString& name)
{
    const QVariant value = event->param(name).value;
    return value.isValid() ? value.toString() : QString();
}

// The answer's flag of name; fallback when it lacks a valid one.
bool userAnswerFlag(ResponseEvent* event, const QString& name, bool fallback)
{
    // An invalid QVariant converts to false, so this test is what lets a missing flag mean true:
    // an answer without "canLogin" gives true, one without "isAdmin" false.
    const QVariant value = event->param(name).value;
    return value.isValid() ? value.toBool() : fallback;
}

} // namespace

UserClient::UserClient(const AuthData& auth, Client* client)
    : ClientModule(auth, client)
{
    // The request slots may be invoked queued, by name: the argument types need their names.
    qRegisterMetaType<QList<EventData>>("QList<AppServer::EventData>");
    // A queued call copies only the pointer, so the filter it points to has to stay alive until
    // listUsers has run.
    qRegisterMetaType<const UserListFilterParamaters*>("const AppServer::UserClient::UserListFilterParamaters*");
    // The mapping value is passed explicitly, so the order of these calls is free:
    // CredentialsChanged (3) is registered before UserDeleted (2). The value must be the one whose
    // case in pushEvent reads that push's parameters.
    registerPushMapping(UserCreate::staticSignature(), UserCreate::eventName(UserCreate::UserCreated), UserCreatedPush);
    registerPushMapping(UserSetProperties::staticSignature(), UserSetProperties::eventName(UserSetProperties::UserModified),
                        UserModifiedPush);
    registerPushMapping(UserSetProperties::staticSignature(),
                        UserSetProperties::eventName(UserSetProperties::CredentialsChanged), CredentialsChangedPush);
    registerPushMapping(UserDelete::staticSignature(), UserDelete::eventName(UserDelete::UserDeleted), UserDeletedPush);
    registerPushMapping(UserChangeEmail::staticSignature(), UserChangeEmail::eventName(UserChangeEmail::PinReceived),
                        PinReceivedPush);
    registerPushMapping(UserChangeEmail::staticSignature(), UserChangeEmail::eventName(UserChangeEmail::WebError),
                        WebErrorPush);
}

QStringList UserClient::pushIds()
{
    // The ids come from the same signature and event name functions that the constructor maps, so
    // a renamed event stays in step in both places. A new push needs an entry here too, or a
    // client that listens to this list will not ask for it.
    const QString module = UserServer::staticName();
    return {
        PushEvent::makeId(module, UserCreate::staticSignature(), UserCreate::eventName(UserCreate::UserCreated)),
        PushEvent::makeId(module, UserSetProperties::staticSignature(),
                          UserSetProperties::eventName(UserSetProperties::UserModified)),
        PushEvent::makeId(module, UserDelete::staticSignature(), UserDelete::eventName(UserDelete::UserDeleted)),
        PushEvent::makeId(module, UserSetProperties::staticSignature(),
                          UserSetProperties::eventName(UserSetProperties::CredentialsChanged)),
        PushEvent::makeId(module, UserChangeEmail::staticSignature(),
                          UserChangeEmail::eventName(UserChangeEmail::PinReceived)),
        PushEvent::makeId(module, UserChangeEmail::staticSignature(), UserChangeEmail::eventName(UserChangeEmail::WebError)),
    };
}

QList<EventData> UserClient::listUsersParams(const UserListFilterParamaters* filter)
{
    // Null is a valid argument, used by listUsers() without a filter, and differs from a default
    // filter: that one still sends six parameters, among them both offsets as 0 and "sortAsc" as
    // true.
    if (!filter)
        return {};
    QList<EventData> params{
        EventData(QStringLiteral("filterString"), filter->filterString),
        EventData(QStringLiteral("offsetPosition"), filter->offsetPosition),
        EventData(QStringLiteral("offsetCount"), filter->offsetCount),
        EventData(QStringLiteral("sortRole"), filter->sortRole),
        EventData(QStringLiteral("sortAsc"), filter->sortAscending),
        EventData(QStringLiteral("properties"), filter->properties),
    };
    if (filter->findArchived)
        params.append(EventData(QStringLiteral("optionFindArchived"), true));
    return params;
}

void UserClient::userExists(const QJsonObject& platform, int timeoutMs)
{
    const QList<EventData> params{EventData(QStringLiteral("platform"), platform.toVariantMap())};
    sendRequest<UserServer, UserExists>(AskUserExists, &params, nullptr, timeoutMs);
}

void UserClient::userExists(const QJsonObject& platform)
{
    userExists(platform, UserExistsTimeout);
}

void UserClient::createUser()
{
    sendRequest<UserServer, UserCreate>(CreateUser);
}

void UserClient::deleteUser(const QString& userGuid)
{
    const QList<EventData> params{EventData(QStringLiteral("guid"), userGuid)};
    sendRequest<UserServer, UserDelete>(DeleteUser, &params);
}

void UserClient::getUserProperties(const QStringList& userGuids, const QStringList& propertyIds, int timeoutMs)
{
    const QList<EventData> params = makeGetPropertiesEventData(userGuids, propertyIds);
    sendRequest<UserServer, UserGetProperties>(GetUserProperties, &params, nullptr, timeoutMs);
}

void UserClient::getUserProperties(const QStringList& userGuids, const QStringList& propertyIds)
{
    getUserProperties(userGuids, propertyIds, DefaultTimeout);
}

void UserClient::setUserProperties(const QString& userId, const QList<EventData>& props)
{
    const QList<EventData> params = makeSetPropertiesEventData(userId, props);
    sendRequest<UserServer, UserSetProperties>(SetUserProperties, &params);
}

void UserClient::listUsers(const UserListFilterParamaters* filter)
{
    const QList<EventData> params = listUsersParams(filter);
    sendRequest<UserServer, UserList>(ListUsers, &params);
}

void UserClient::listUsers()
{
    listUsers(nullptr);
}

void UserClient::userLogout()
{
    sendRequest<UserServer, UserLogout>(LogoutUser);
}

void UserClient::changeEmail(const QString& userGuid, const QString& email)
{
    // UserChangeEmail reads the target as "userGuid", not as "guid", the key deleteUser sends;
    // with the wrong key the server would find no target and refuse the request.
    const QList<EventData> params{EventData(QStringLiteral("userGuid"), userGuid),
                                  EventData(QStringLiteral("email"), email)};
    sendRequest<UserServer, UserChangeEmail>(ChangeEmail, &params);
}

void UserClient::response(ResponseEvent* event, int functionId)
{
    switch (functionId) {
    case AskUserExists:
        responseUserExists(event);
        break;
    case CreateUser:
        responseCreateUser(event);
        break;
    case DeleteUser:
        responseDeleteUser(event);
        break;
    case GetUserProperties:
        Q_EMIT sigGetUserProperties(getPropertyObjectsFromResponse(event));
        break;
    // As the answer holds no guid, the signal carries an empty text, and a caller with several
    // changes under way can't tell from it which one was answered.
    case SetUserProperties:
        Q_EMIT sigSetUserProperties(event->param(QStringLiteral("guid")).value.toString());
        break;
    case ListUsers:
        Q_EMIT sigUserList(getPropertyObjectsFromResponse(event));
        break;
    case LogoutUser:
        Q_EMIT sigUserLogout();
        break;
    case ChangeEmail:
        Q_EMIT sigChangeEmail();
        break;
    default:
        break;
    }
}

void UserClient::responseUserExists(ResponseEvent* event)
{
    Q_EMIT sigUserExists(userAnswerText(event, QStringLiteral("guid")),
                         event->param(QStringLiteral("userName")).value.toString(),
                         userAnswerFlag(event, QStringLiteral("canLogin"), true),
                         userAnswerFlag(event, QStringLiteral("isAdmin"), false));
}

void UserClient::responseCreateUser(ResponseEvent* event)
{
    // Success is judged by the guid: an empty one gives false with an empty text, a filled one
    // gives true with that guid. UserCreate adds the guid only after its commit, so true means the
    // user is stored.
    const QString guid = userAnswerText(event, QStringLiteral("guid"));
    Q_EMIT sigCreateUser(!guid.isEmpty(), guid);
}

void UserClient::responseDeleteUser(ResponseEvent* event)
{
    Q_EMIT sigDeleteUser(userAnswerText(event, QStringLiteral("guid")));
}

bool UserClient::responseError(DispatchResult*, ResponseEvent*, int)
{
    // Nothing is emitted here, so a refused createUser shows up as sigError and not as
    // sigCreateUser with false.
    return false;
}

void UserClient::pushEvent(PushEvent* event, QString pushId)
{
    // The lambda holds the bare event pointer, so it must not be kept beyond this call. A missing
    // parameter reads as an empty text, not as an error.
    const auto text = [event](const char* name) { return event->param(QLatin1String(name)).value.toString(); };
    switch (resolvePushMapping(pushId)) {
    // The server also sends "requestUserGuid" with this push, but the signal passes on the guid
    // alone.
    case UserCreatedPush:
        Q_EMIT sigPushUserCreated(text("guid"));
        break;
    case UserModifiedPush:
        Q_EMIT sigPushUserModified(text("guid"), text("requestUserGuid"));
        break;
    case UserDeletedPush:
        Q_EMIT sigPushUserDeleted(text("guid"));
        break;
    // The key is "username" here, while the userExists answer spells it "userName".
    case CredentialsChangedPush:
        Q_EMIT sigCredentialsChanged(text("username"));
        break;
    case PinReceivedPush:
        Q_EMIT sigPushEmailPinReceived(text("guid"), text("pinHash"));
        break;
    case WebErrorPush:
        Q_EMIT sigPushEmailWebError();
        break;
    default:
        break;
    }
}

} // namespace AppServer
