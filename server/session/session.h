#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace AppServer {

class AuthCache;
class Database;
class SessionThread;
class StreamProtocol;

// One protocol connection seen from its receiving end.
//
// So far only what the protocol hub, authentication and property access rely on: the stream
// signals that the hub forwards, the authentication cache with the caller's user guid, the kind
// of peer and the session's database. The transport (TLS, local socket and WebSocket readers),
// the frame handler, the request pipeline from frame to response, push delivery and opening the
// connection's own database are still to come.
class Session : public QObject
{
    Q_OBJECT

public:
    // A server session of thread (may be null); no parent, no transport yet.
    explicit Session(SessionThread* thread = nullptr);
    // A database session: no transport, only database work (for example property access on
    // behalf of the server itself). database is not owned and must outlive the session.
    Session(Database* database, QObject* parent);

    SessionThread* sessionThread() const { return m_thread; }

    // The session's own connection, on which the server functions of this connection run
    // their statements; used only from the session's thread. Null while none is set (a
    // connection session opens its own once it is set up).
    Database* database() const { return m_database; }

    // The verdict on the last authentication of this connection; created with the session and
    // owned by it, never null.
    AuthCache* authCache() const { return m_authCache; }
    // The user guid of the granted token held by the authentication cache; a null string while
    // the cache holds none (nobody logged in yet, or the last attempt was refused). Any thread.
    QString userGuid() const;

    // Whether the peer is on this machine: a local socket or a loopback address. The transport
    // sets it when it attaches the connection; until then the peer counts as remote. Only a
    // local peer may log in with the empty password.
    void setPeerLocal(bool local) { m_peerLocal = local; }
    bool isPeerLocal() const { return m_peerLocal; }

Q_SIGNALS:
    // A stream frame's header, a chunk of its data and its end, in that order.
    void sigStreamHdr(AppServer::StreamProtocol* stream);
    void sigStreamData(AppServer::StreamProtocol* stream, QByteArray data);
    void sigStreamDone(AppServer::StreamProtocol* stream);

private:
    SessionThread* m_thread = nullptr;
    Database* m_database = nullptr;
    AuthCache* m_authCache = nullptr;
    bool m_peerLocal = false;
};

} // namespace AppServer
