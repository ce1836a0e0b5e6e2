#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>

namespace AppServer {

class AuthToken;
class DispatchResult;
class ProtocolEvent;
class Session;
class StreamProtocol;

// Relays one connection end's events to whoever authenticates and dispatches them, and the
// session's stream signals to the stream receivers; signals and slots only, all in the
// connection's thread. Owns nothing.
class ProtocolHub : public QObject
{
    Q_OBJECT

public:
    ProtocolHub();

    // Remembers the session (guarded) and forwards its stream signals. Once per server session.
    void setSession(Session* session);
    // The session while it exists, else null. Out of line: Session is incomplete here.
    Session* session() const;

public Q_SLOTS:
    void onAuth(AppServer::AuthToken* token);
    // Hands the verdict to the event that owns the token (its QObject parent).
    void onAuthDone(AppServer::AuthToken* token);
    void onDispatch(AppServer::ProtocolEvent* event);
    void onDispatchDone(AppServer::ProtocolEvent* event, AppServer::DispatchResult* result);

Q_SIGNALS:
    void sigForwardAuth(AppServer::AuthToken* token);
    void sigForwardDispatch(AppServer::ProtocolEvent* event);
    void sigForwardStreamHdr(AppServer::StreamProtocol* stream);
    void sigForwardStreamData(AppServer::StreamProtocol* stream, QByteArray data);
    void sigForwardStreamDone(AppServer::StreamProtocol* stream);

private:
    QPointer<Session> m_session;
};

} // namespace AppServer
