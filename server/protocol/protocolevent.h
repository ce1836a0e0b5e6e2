#pragma once

#include <QObject>
#include <QString>

namespace AppServer {

class AuthToken;
class DispatchResult;
class ProtocolHub;
class Session;

// A received frame turned into something to authenticate and dispatch. The session that got
// the frame creates the event (Protocol::createEvent), parses it, calls auth() and, once
// granted, dispatch(); the answers come back through the protocol hub as sigAuthDone and
// sigDispatchDone. Events are created without a parent; their session deletes them.
class ProtocolEvent : public QObject
{
    Q_OBJECT

public:
    explicit ProtocolEvent(ProtocolHub* hub);

    ProtocolHub* protocolHub() const { return m_hub; }
    // The token, created through initAuthToken() on first use. Owned by the event.
    AuthToken* authToken();
    // The hub's session; none without a hub or once the session is gone.
    Session* session() const;

    // Replaces the token by a fresh spawnAuthToken().
    virtual void initAuthToken();
    virtual QString id() const;
    // Reads the payload into the event; false when the event cannot be used.
    virtual bool parse() = 0;
    // What authentication needs of the payload; the session reads the rest only for a granted
    // event (parseRest). The base reads everything here.
    virtual bool parseForAuth() { return parse(); }
    // The rest of the payload, after authentication; false when it passes the bounds on what a
    // request may carry (the session then answers ParameterError). The base has nothing left.
    virtual bool parseRest() { return true; }
    // Starts authentication with a fresh token through the hub.
    virtual void auth();
    // Hands the event to the hub for dispatch.
    virtual void dispatch();
    // 0 request, 1 response, 2 push.
    virtual int protocolIdentifier() const = 0;
    virtual AuthToken* spawnAuthToken();

public Q_SLOTS:
    void onAuthResponse(AppServer::AuthToken* token);
    void onDispatchResponse(AppServer::ProtocolEvent* event, AppServer::DispatchResult* result);

Q_SIGNALS:
    void sigAuthDone(AppServer::ProtocolEvent* me, bool result);
    void sigDispatchDone(AppServer::ProtocolEvent* me, AppServer::DispatchResult* result);

private:
    ProtocolHub* m_hub = nullptr;
    AuthToken* m_token = nullptr;
};

} // namespace AppServer
