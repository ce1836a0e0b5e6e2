#pragma once

#include "session/session.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

namespace AppServer {

class EventTarget;
class RequestEvent;
class StreamProtocol;

// The server end of one upload: picks the stream of its request out of the session's stream
// signals, hands each piece to the subclass, folds the bytes into an FNV-1a 64 content hash,
// guards the transfer with a receive timeout and the pool's maximum file size, and finishes
// exactly once: onDone when the whole announced stream has arrived, otherwise onAborted. Either
// way the receiver deletes itself afterwards (deferred).
//
// Only what matches the receiver's request id counts: headers, pieces and the end of a stream
// of another request are ignored. A stream that ends before its announced size, a piece the
// subclass fails to take, a piece beyond the maximum file size, the receive timeout, a client
// disconnect or an abort request for the request id abandon the transfer.
//
// The session's frame parser is reset (streamAborted -> Session::sigStreamAborted) only when
// the client's bytes are no longer coming (timeout, abort request, disconnect). A transfer the
// server refuses mid-stream leaves the parser to skip the rest of the announced bytes, so the
// connection stays in step with a client that goes on sending.
//
// Lives in its session's thread; its QObject parent is the session.
class AbstractServerStreamReceiver : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultReceiveTimeout = 15000; // ms

    // The receive timeout of receivers created afterwards (process-wide); tests shorten it.
    static void setReceiveTimeout(int milliseconds);
    static int receiveTimeout();

    // request must belong to a session (its session becomes the parent); the receive timer
    // starts at once, so the header must come within the timeout.
    explicit AbstractServerStreamReceiver(RequestEvent* request);
    ~AbstractServerStreamReceiver() override;

    QString requestId() const { return m_requestId; }
    // Owned by the receiver: the request's module and function names.
    const EventTarget* target() const { return m_target; }
    // Null once the session is gone.
    Session* session() const { return m_session.data(); }
    qint64 expectedSize() const { return m_expectedSize; }
    qint64 remaining() const { return m_remaining; }
    // -1: no limit.
    qint64 maxSize() const { return m_maxSize; }
    quint64 contentHash() const { return m_contentHash; }
    bool headerSeen() const { return m_headerSeen; }

    // Finishes as the end of the own stream does.
    void done();
    void resetReceiveTimeout();
    void stopReceiveTimeout();

Q_SIGNALS:
    void streamAborted();

public Q_SLOTS:
    // The client disconnected: abandon the transfer.
    void abortStream();
    void onStreamHdr(AppServer::StreamProtocol* stream);
    void onStreamData(AppServer::StreamProtocol* stream, QByteArray data);
    void onStreamDone(AppServer::StreamProtocol* stream);
    void onSessionRequestedStreamAbort(QString requestId);

protected:
    void timerEvent(QTimerEvent* event) override;

    // One accepted piece (never empty); false when it could not be taken (the transfer is then
    // abandoned with onAborted).
    virtual bool onData(const QByteArray& data) = 0;
    // The whole announced stream has arrived.
    virtual void onDone() = 0;
    // The transfer is abandoned: nothing of it may stay.
    virtual void onAborted() = 0;

private:
    bool isOwnStream(const StreamProtocol* stream) const;
    // resetParser: the client stopped sending, so the session's parser must let go of the stream.
    void abandon(bool resetParser);
    void finish();

    EventTarget* m_target = nullptr;
    QString m_requestId;
    qint64 m_expectedSize = 0;
    qint64 m_remaining = 0;
    QPointer<Session> m_session;
    int m_timerId = 0;
    qint64 m_maxSize = -1;
    quint64 m_contentHash;
    bool m_headerSeen = false;
    bool m_finished = false;
};

} // namespace AppServer
