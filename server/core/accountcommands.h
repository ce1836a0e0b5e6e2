#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

class AsyncResult;
class WebRequestServer;

namespace AppServer {

class Database;
class Server;

// The commands the account's hosting side sends over the account command channel (the local
// socket named after the account id plus "_cmd"):
//   "/orvo/account/updateInformation"  administrator details and login token (configureAdminAccount)
//   "/orvo/published"                  {"token"} -> {"content"} of the published item
//   "/account/info"                    {"singleUser", "user" (single only), "meta"}: the
//                                      account facts of UserServer::SharedFunctionality
//   "/account/remove"                  archives the account (archiveCurrentAccount)
//   "/orvo/user/installLoginToken"     {"guid", "token", "expiry"} -> one-time login token
//
// Each handler is called on a pool thread with the request object and a result it finishes
// exactly once. All database work, and anything that stops the server, runs on the server's
// thread: the handlers post it there and finish the result from there. A server gone before
// the work ran finishes the result without success. The log names the command's path only;
// requests carry login tokens and pass hashes.
class AccountCommands
{
public:
    // Registers the five commands (Plain) on requestServer, bound to server.
    static void registerCommands(Server* server, WebRequestServer* requestServer);

    static void updateInformation(Server* server, const QJsonObject& request, AsyncResult* result);
    static void published(Server* server, const QJsonObject& request, AsyncResult* result);
    static void accountInfo(Server* server, const QJsonObject& request, AsyncResult* result);
    static void accountRemove(Server* server, const QJsonObject& request, AsyncResult* result);
    static void installLoginToken(Server* server, const QJsonObject& request, AsyncResult* result);

    // A login token's "expiry": seconds since 1970-01-01 UTC, as a JSON number (whole) or as
    // base-10 text. Absent or null: true with an invalid expiry (the token never expires).
    // Anything else that is not such a number within years 1..9999: false.
    static bool readExpiry(const QJsonValue& value, QDateTime* expiry);
};

} // namespace AppServer
