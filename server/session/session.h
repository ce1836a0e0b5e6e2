#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace AppServer {

class Database;
class SessionThread;
class StreamProtocol;

// One protocol connection seen from its receiving end.
//
// So far only what the protocol hub, the authentication token and property access rely on: the
// stream signals that the hub forwards, the caller's user guid and the session's database. The
// transport (TLS, local socket and WebSocket readers), the frame handler, the request pipeline
// from frame to response, push delivery, opening the connection's own database and its
// authentication cache are still to come.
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

    // The user guid of the token held by the session's authentication cache. Always a null
    // string for now: the session has no authentication cache yet.
    QString userGuid() const;

Q_SIGNALS:
    // A stream frame's header, a chunk of its data and its end, in that order.
    void sigStreamHdr(AppServer::StreamProtocol* stream);
    void sigStreamData(AppServer::StreamProtocol* stream, QByteArray data);
    void sigStreamDone(AppServer::StreamProtocol* stream);

private:
    SessionThread* m_thread = nullptr;
    Database* m_database = nullptr;
};

} // namespace AppServer
