#pragma once

#include "connection/clientmodule.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace AppServer {

// The client side of the module "UserServer": asks who the connecting user is, lists, reads,
// creates, changes and deletes users, logs the user out and starts an e-mail change, and turns
// the user pushes into signals.
//
// Threads: the request slots may be called from any thread, directly or queued; requests
// leave from the module's thread. Every request waits 60,000 ms for its answer, except
// userExists (3,000 ms unless the caller gives a time-out) and getUserProperties with a
// caller's time-out. An answer with any code but OK is reported only through the base's
// sigError; no answer in time through sigTimeout with the Function value.
//
// To receive pushes, listen with listenToPushEvent to the ids of pushIds().
class UserClient : public ClientModule
{
    Q_OBJECT

public:
    enum Function {
        AskUserExists = 0,
        CreateUser = 1,
        DeleteUser = 2,
        GetUserProperties = 3,
        SetUserProperties = 4,
        ListUsers = 5,
        LogoutUser = 6,
        ChangeEmail = 7,
    };
    Q_ENUM(Function)

    // Push mapping ids, see resolvePushMapping.
    enum PushMapping {
        UserCreatedPush = 0,
        UserModifiedPush = 1,
        UserDeletedPush = 2,
        CredentialsChangedPush = 3,
        PinReceivedPush = 4,
        WebErrorPush = 5,
    };

    // What listUsers asks for; read only, not kept.
    struct UserListFilterParamaters
    {
        QString filterString;
        QString sortRole;
        int offsetPosition = 0;
        int offsetCount = 0;
        QStringList properties;
        bool sortAscending = true;
        // Sent only when true.
        bool findArchived = false;
    };

    static constexpr int UserExistsTimeout = 3000; // ms

    UserClient(const AuthData& auth, Client* client);

    // The push ids of the six mapped pushes, in mapping order.
    static QStringList pushIds();

    // The parameters listUsers sends, in order: none for a null filter; else "filterString",
    // "offsetPosition", "offsetCount", "sortRole", "sortAsc", "properties" and, when archived
    // users are asked for, "optionFindArchived" true.
    static QList<EventData> listUsersParams(const UserListFilterParamaters* filter);

public Q_SLOTS:
    // "platform" describes the client; the server passes it on uninterpreted. Answer:
    // sigUserExists.
    void userExists(const QJsonObject& platform, int timeoutMs);
    void userExists(const QJsonObject& platform);
    // Answer: sigCreateUser.
    void createUser();
    // Answer: sigDeleteUser.
    void deleteUser(const QString& userGuid);
    // Answer: sigGetUserProperties.
    void getUserProperties(const QStringList& userGuids, const QStringList& propertyIds, int timeoutMs);
    void getUserProperties(const QStringList& userGuids, const QStringList& propertyIds);
    // Answer: sigSetUserProperties, with an empty guid (the server answers no data).
    void setUserProperties(const QString& userId, const QList<AppServer::EventData>& props);
    // Answer: sigUserList. A null filter sends no parameters.
    void listUsers(const AppServer::UserClient::UserListFilterParamaters* filter);
    void listUsers();
    // Logs out the user of the module's credentials. Answer: sigUserLogout.
    void userLogout();
    // Answer: sigChangeEmail; the service's answer follows as a push.
    void changeEmail(const QString& userGuid, const QString& email);

Q_SIGNALS:
    // canLogin is true and isAdmin false when the answer lacks them.
    void sigUserExists(QString userGuid, QString userName, bool canLogin, bool isAdmin);
    // created is false, and the guid empty, when the answer names no guid.
    void sigCreateUser(bool created, QString userGuid);
    void sigDeleteUser(QString userGuid);
    void sigGetUserProperties(QJsonArray objects);
    void sigUserList(QJsonArray objects);
    void sigSetUserProperties(QString userGuid);
    void sigUserLogout();
    void sigCredentialsChanged(QString username);
    void sigChangeEmail();
    void sigPushUserCreated(QString userGuid);
    void sigPushUserModified(QString userGuid, QString requestUserGuid);
    void sigPushUserDeleted(QString userGuid);
    void sigPushEmailPinReceived(QString userGuid, QString pinHash);
    void sigPushEmailWebError();

protected Q_SLOTS:
    void response(AppServer::ResponseEvent* event, int functionId) override;
    void pushEvent(AppServer::PushEvent* event, QString pushId) override;
    // Leaves every failure to the base's sigError.
    bool responseError(AppServer::DispatchResult* result, AppServer::ResponseEvent* event, int functionId) override;

private:
    void responseUserExists(ResponseEvent* event);
    void responseCreateUser(ResponseEvent* event);
    void responseDeleteUser(ResponseEvent* event);
};

} // namespace AppServer
