#pragma once

#include "streamprotocol.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

namespace AppServer {

class AuthToken;
class DispatchResult;
class ProtocolEvent;
class Session;

// Relays one connection end's events to whoever authenticates and dispatches them, and the
// session's stream signals to the stream receivers; signals and slots only, all in the
// connection's thread. Owns nothing.
class ProtocolHub : public QObject
{
    Q_OBJECT

public:
    ProtocolHub();

    // Remembers the session (guarded) and forwards its stream signals; a later session takes
    // the first one's place. Once per server session. A template only so that the protocol,
    // below the sessions, needs nothing of a session but its stream signals: the session's
    // type is complete where this is called.
    template <typename SessionType>
    void setSession(SessionType* session);
    // The session while it exists, else null.
    Session* session() const { return m_sessionObject ? m_session : nullptr; }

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
    // An auth token keeps its event's session guarded the same way.
    friend class AuthToken;

    // Stops forwarding the streams of the session set before, if any.
    void forgetSession();

    Session* m_session = nullptr;
    QPointer<QObject> m_sessionObject;
};

template <typename SessionType>
void ProtocolHub::setSession(SessionType* session)
{
    forgetSession();
    if (!session)
        return;
    m_session = session;
    m_sessionObject = session;
    connect(session, &SessionType::sigStreamHdr, this, &ProtocolHub::sigForwardStreamHdr);
    connect(session, &SessionType::sigStreamData, this, &ProtocolHub::sigForwardStreamData);
    connect(session, &SessionType::sigStreamDone, this, &ProtocolHub::sigForwardStreamDone);
}

} // namespace AppServer
