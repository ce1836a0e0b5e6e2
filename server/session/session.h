#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace AppServer {

class SessionThread;
class StreamProtocol;

// One protocol connection seen from its receiving end.
//
// So far only what the protocol hub and the authentication token rely on: the stream signals
// that the hub forwards and the caller's user guid. The transport (TLS, local socket and
// WebSocket readers), the frame handler, the request pipeline from frame to response, push
// delivery, the session's database connection and its authentication cache are still to come.
class Session : public QObject
{
    Q_OBJECT

public:
    // A server session of thread (may be null); no parent, no transport yet.
    explicit Session(SessionThread* thread = nullptr);

    SessionThread* sessionThread() const { return m_thread; }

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
};

} // namespace AppServer
