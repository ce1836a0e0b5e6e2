#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QUrl>

class AsyncResult;
class OrvoSettings;
class QNetworkAccessManager;

namespace AppServer {
class Client;
}

// The client's access to the vendor's cloud account service: which accounts belong to an
// e-mail address, what state the address is in, registration, a confirmation code by mail, the
// proxy of an account, the account information its proxy gives, and the raw handshake with the
// proxy on both server connections before the protocol starts.
//
// Every operation returns an AsyncResult at once (a child of this object, deleted after its
// finished()); the caller does not own it. The account questions POST JSON to the configured
// account service (ServiceConfig::accountServiceUrl, with "_format=json", no "Referer"); their
// result is successful exactly when the service answered, and the failure of the request is
// reported as {"reason": "networkError", "code", "message"} or, after queryTimeout() ms,
// {"message": "timeout"} in the result's error, never copied into an operation's own result.
// A service address that is not an allowed transport fails as a network error at once.
//
// The session makes the one instance it uses (OrvoSession::cloudInterface()) and hands it its
// connections, network access manager and local settings; an instance made by QML has none of
// them: its questions make a manager per request, speak English, and its handshake fails at once. Results still pending when the
// instance goes never finish.
//
// GUI thread only.
class CloudInterface : public QObject
{
    Q_OBJECT

public:
    enum class ErrorCode
    {
        Timeout = 0,
        NetworkError = 1
    };
    Q_ENUM(ErrorCode)

    static constexpr int DefaultQueryTimeout = 30000;
    static constexpr int DefaultHandshakeTimeout = 10000;
    // Process-wide, in ms; tests shorten them.
    static void setTimeouts(int queryMs, int handshakeMs);
    static int queryTimeout();
    static int handshakeTimeout();

    explicit CloudInterface(QObject* parent = nullptr);

    // The session's two connections (not owned; forgotten when they go).
    void setConnections(AppServer::Client* main, AppServer::Client* secondary);
    void setNetworkAccessManager(QSharedPointer<QNetworkAccessManager> manager);
    // The owning session's local settings (not owned; forgotten when they go). Handed in rather
    // than read from the session, which stands above this service.
    void setSettings(OrvoSettings* settings);
    bool isInitialized() const { return m_initialized; }

    // The language of the local settings handed in; "en" without them.
    QString clientLanguage() const;

public Q_SLOTS:
    // {"url": "wss://<proxy>"} always, successful when the service answered.
    AsyncResult* getProxyAddress(const QString& cloudUsername);
    // The handshake on the main connection, then on the secondary one; successful with the main
    // connection's answer when both were accepted, else carrying the failed one's error.
    AsyncResult* handshake(const QString& cloudUsername);
    // {"account"} to the proxy's "/proxy/account/info"; on success the reply with its masked
    // "meta" member ("result" -> "result" -> "meta") unmasked into an object.
    AsyncResult* getAccountInformation(const QString& cloudUsername, const QUrl& url);
    // {"accounts": [...]} always; each {"account", "accountGuid", "user", "proxy"}.
    AsyncResult* orvoUserAccounts(const QString& email, const QString& hash);
    AsyncResult* orvoUserReset(const QString& email);
    // The reply object ({"status": "unknown" | "login" | "reset"}).
    AsyncResult* orvoAccountStatus(const QString& email);
    AsyncResult* orvoAccountRegister(const QString& email);
    // The POST the questions rest on; the result carries the parsed reply (null when it was no
    // JSON) and success when an answer came.
    AsyncResult* queryUrl(const QString& path, const QJsonObject& body);

private:
    // One connection's handshake; finished without success when the connection is gone.
    AsyncResult* connectionHandshake(AppServer::Client* connection, const QString& cloudUsername);
    // Runs handle(query) when the query has finished, then finishes result.
    template <typename Handler>
    AsyncResult* after(AsyncResult* query, Handler handle);
    QJsonObject platform() const;

    QPointer<AppServer::Client> m_client;
    QPointer<AppServer::Client> m_secondaryClient;
    QSharedPointer<QNetworkAccessManager> m_networkAccessManager;
    QPointer<OrvoSettings> m_settings;
    bool m_initialized = false;
};
