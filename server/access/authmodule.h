#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

class AsyncResult;

namespace AppServer {

class AuthToken;
class Database;

// Decides whether a request may be dispatched. One per session thread; holds no state: the
// verdicts are kept in each session's AuthCache.
//
// Access is granted, in this order, by a still valid cached grant, by the user's one-time
// login token or by the stored password digest bigShuffleHash(user guid, pass). Only live
// users log in: an entity of the user type that is neither deleted nor archived. The empty
// password (its pass form, CryptoUtil::makePassHash("")) is accepted only when the session's
// peer is local (Session::isPeerLocal()); when the session's server requires its local-login
// secret (ServerContext::requiresLocalLoginSecret, a desktop run) that form is refused from
// every peer, and the secret, presented by a local peer, is checked as the empty password
// instead. A granted user without the "login" right is marked
// on its token (AuthToken::isLoginRefused), so that its requests are answered AccessDenied.
//
// Nothing secret is ever logged: neither a pass form, a stored digest nor a login token.
class AuthModule : public QObject
{
    Q_OBJECT

public:
    // Who installs a login token; it does not change what is stored.
    enum InstallTokenMode {
        ServerAccount = 0,
        CommandChannel = 1,
    };

    explicit AuthModule(QObject* parent = nullptr);

    // Marks a granted token whose user lacks the "login" right, then emits sigAuthDone(token).
    void finishAuth(AuthToken* token);

    // Inside one write transaction on db: when userGuid names a user with a login token equal
    // to makePassHash(password) that has not expired, makes bigShuffleHash(userGuid, password)
    // the user's password, deletes the token and returns true. An expired matching token is
    // deleted. Everything else returns false and leaves the database as it was. Runs on the
    // thread that owns db.
    static bool consumeLoginToken(Database* db, const QString& userGuid, const QString& password);

    // Stores token as the one-time login token of the user userId ("{...}" or without the
    // braces), replacing an earlier one; expires at expiry, never when expiry is invalid. The
    // token is stored only as bigShuffleHash(user guid, token). db is the server's own
    // connection and must belong to the calling thread. The returned result (no parent, the
    // caller deletes it) is finished before this returns, successful or not; its finished()
    // signal is delivered queued, so connecting to it at once is enough.
    static AsyncResult* installLoginToken(Database* db, const QString& userId, const QString& token,
                                          const QDateTime& expiry, InstallTokenMode mode);

public Q_SLOTS:
    // Decides on token (granted or not) and emits sigAuthDone(token) exactly once before it
    // returns. The token is not taken over.
    void onAuth(AppServer::AuthToken* token);

Q_SIGNALS:
    void sigAuthDone(AppServer::AuthToken* token);
};

} // namespace AppServer
