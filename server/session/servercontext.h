#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QSslConfiguration>
#include <QString>

namespace AppServer {

class Application;

// What the sessions of a server and the modules behind them ask of the server that runs them:
// its application definition, where its account lives and the reports it makes to the account
// web service. The server is the one implementation; everything below it reaches it only
// through this view (Session::server()).
//
// Threads: the values are fixed while the server runs and may be read from session threads;
// the reports may be made from any thread (see Server).
class ServerContext
{
public:
    // Null until the server was given one.
    virtual Application* application() const = 0;
    // The account database file.
    virtual QString databasePath() const = 0;
    // Not empty for a server bound to one account.
    virtual QString accountId() const = 0;
    // The vendor's web host that published links name (host, optionally ":port").
    virtual QString publishHost() const = 0;
    // Whether the server runs on the demo data.
    virtual bool isDemo() const = 0;
    // Whether the password-less login is bound to the server's local-login secret (a desktop
    // run): then the empty password's pass form is refused from every peer, and only the
    // secret, presented as the password, stands for it.
    virtual bool requiresLocalLoginSecret() const = 0;
    // Whether presented is that secret; false while there is none. Compared in constant time.
    virtual bool isLocalLoginSecret(const QString& presented) const = 0;
    // The certificate, chain and key the server's TLS sessions present: each server of the
    // process its own. Empty until a start installed them.
    virtual QSslConfiguration tlsConfiguration() const = 0;

    // Reports to the account web service; see Server.
    virtual void orvoUserModified(const QString& senderGuid, const QJsonArray& users) = 0;
    virtual void orvoUserActivity(const QString& activity, const QJsonObject& payload) = 0;
    virtual void orvoUserMailchange(const QString& requesterGuid, const QString& userGuid,
                                    const QString& email) = 0;

protected:
    ~ServerContext() = default;
};

} // namespace AppServer
