/*
 * Receives the one upload stream that belongs to a request and hands its bytes to the subclass.
 * Signals of the protocol hub drive it: the header sets the expected size, each data block lowers
 * the rest and extends a running hash, and the end of the stream leads to done(). Refused data, a
 * disconnect, a session abort or a timeout lead to abandon() instead. Both ways out set m_finished
 * and call finish(), so a receiver runs either onDone() or onAborted(), and only once.
 */
#include "abstractserverstreamreceiver.h"

#include "dbfile.h"
#include "dbfilepool.h"

#include "protocol/eventtarget.h"
#include "protocol/protocolhub.h"
#include "protocol/requestevent.h"
#include "protocol/streamprotocol.h"
#include "session/session.h"

#include <QDebug>
#include <QTimerEvent>

#include <atomic>

namespace AppServer {

namespace {

// Shared by all receivers; a new value reaches a running one when its timer is next restarted.
std::atomic<int> s_receiveTimeout{AbstractServerStreamReceiver::DefaultReceiveTimeout};

} // namespace

void AbstractServerStreamReceiver::setReceiveTimeout(int milliseconds)
{
    s_receiveTimeout = milliseconds;
}

namespace {

// The upload limit of the server the session belongs to (its database's pool), -1 for none.
qint64 maxFileSizeOf(Session* session)
{
    const qint64 limit = DbFilePool::of(session ? session->database() : nullptr)->maxFileSize();
    // Every negative limit becomes -1, because onStreamData() tests for exactly that value.
    return limit < 0 ? -1 : limit;
}

} // namespace

int AbstractServerStreamReceiver::receiveTimeout()
{
    return s_receiveTimeout;
}

// The request must not be null. The session becomes the QObject parent, so a receiver that is
// still waiting is destroyed with it.
AbstractServerStreamReceiver::AbstractServerStreamReceiver(RequestEvent* request)
    : QObject(request->session())
    , m_target(new EventTarget(request->target().moduleName, request->target().functionName, this))
    , m_requestId(request->id())
    , m_session(request->session())
    , m_maxSize(maxFileSizeOf(request->session()))
    , m_contentHash(DbFile::HashOffsetBasis)
{
    if (Session* session = m_session.data()) {
        if (ProtocolHub* hub = session->protocolHub()) {
            connect(hub, &ProtocolHub::sigForwardStreamHdr, this, &AbstractServerStreamReceiver::onStreamHdr);
            connect(hub, &ProtocolHub::sigForwardStreamData, this, &AbstractServerStreamReceiver::onStreamData);
            connect(hub, &ProtocolHub::sigForwardStreamDone, this, &AbstractServerStreamReceiver::onStreamDone);
        }
        connect(this, &AbstractServerStreamReceiver::streamAborted, session, &Session::sigStreamAborted);
        connect(session, &Session::sigClientDisconnected, this, &AbstractServerStreamReceiver::abortStream);
        connect(session, &Session::sigAbortStream, this, &AbstractServerStreamReceiver::onSessionRequestedStreamAbort);
    }
    // The timer already runs while the header is awaited, so a client that never starts its upload
    // does not leave the receiver behind.
    resetReceiveTimeout();
}

AbstractServerStreamReceiver::~AbstractServerStreamReceiver()
{
    stopReceiveTimeout();
}

// The hub's signals reach every connected receiver, so each handler uses this to pick out the
// stream with its own request id.
bool AbstractServerStreamReceiver::isOwnStream(const StreamProtocol* stream) const
{
    return stream && stream->header() && stream->header()->xmlData().requestId == m_requestId;
}

void AbstractServerStreamReceiver::onStreamHdr(StreamProtocol* stream)
{
    if (m_finished || m_headerSeen || !isOwnStream(stream))
        return;
    const qint64 size = stream->header()->xmlData().size;
    if (size < 0) {
        abandon(false);
        return;
    }
    m_headerSeen = true;
    // A size of 0 is valid: no data is accepted then, and done() succeeds without onData() having
    // been called.
    m_expectedSize = size;
    m_remaining = size;
    resetReceiveTimeout();
}

void AbstractServerStreamReceiver::onStreamData(StreamProtocol* stream, QByteArray data)
{
    if (m_finished || !m_headerSeen || m_remaining <= 0 || data.isEmpty() || !isOwnStream(stream))
        return;
    // The total including this block: with 100 bytes expected, 40 remaining and a block of 30, it
    // is 100 - 40 + 30 = 90. Testing it before onData() keeps a block that crosses the limit from
    // the subclass.
    const qint64 received = m_expectedSize - m_remaining + data.size();
    if (m_maxSize != -1 && received > m_maxSize) {
        qDebug() << "FAIL Exceeded file size limit of" << m_maxSize;
        abandon(false);
        return;
    }
    // The previous hash seeds the next one, so the blocks must be hashed in the order they arrive.
    m_contentHash = DbFile::contentHash(data, m_contentHash);
    // Stopped during onData(), so that the time spent handling the block does not count as silence
    // of the client.
    stopReceiveTimeout();
    if (!onData(data)) {
        abandon(false);
        return;
    }
    m_remaining -= data.size();
    resetReceiveTimeout();
}

void AbstractServerStreamReceiver::onStreamDone(StreamProtocol* stream)
{
    // The end of another request's stream must not finish a receiver that still waits for its own.
    if (m_finished || !m_headerSeen || !isOwnStream(stream))
        return;
    done();
}

void AbstractServerStreamReceiver::done()
{
    if (m_finished)
        return;
    // Nothing half-written is committed: a stream that ended short is dropped.
    if (!m_headerSeen || m_remaining > 0) {
        abandon(false);
        return;
    }
    // Set before the hook runs, so that an abort arriving during onDone() returns early in
    // abandon().
    m_finished = true;
    stopReceiveTimeout();
    onDone();
    finish();
}

void AbstractServerStreamReceiver::abortStream()
{
    abandon(true);
}

void AbstractServerStreamReceiver::onSessionRequestedStreamAbort(QString requestId)
{
    if (requestId == m_requestId)
        abandon(true);
}

void AbstractServerStreamReceiver::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timerId || m_timerId == 0)
        return;
    abandon(true);
}

// Ends the receiver without a result. resetParser is true when the stream is cut off from outside
// (disconnect, session abort, timeout) and false when the receiver itself rejects it or it ended
// short; only the former may emit streamAborted().
void AbstractServerStreamReceiver::abandon(bool resetParser)
{
    if (m_finished)
        return;
    m_finished = true;
    stopReceiveTimeout();
    onAborted();
    // Before its header the own stream has not begun: the parser may be inside another one.
    if (resetParser && m_headerSeen)
        Q_EMIT streamAborted();
    finish();
}

void AbstractServerStreamReceiver::finish()
{
    // Deletion waits for the event loop, so the incoming connections are cut now and no later
    // signal of the hub or session reaches a finished receiver.
    if (Session* session = m_session.data()) {
        if (ProtocolHub* hub = session->protocolHub())
            disconnect(hub, nullptr, this, nullptr);
        disconnect(session, nullptr, this, nullptr);
    }
    // Not a direct delete, because this runs inside a slot or the timer event of the same object.
    deleteLater();
}

void AbstractServerStreamReceiver::resetReceiveTimeout()
{
    // Without this the old timer would keep running with its id overwritten, and nothing could
    // stop it by id any more.
    stopReceiveTimeout();
    m_timerId = startTimer(receiveTimeout(), Qt::CoarseTimer);
}

void AbstractServerStreamReceiver::stopReceiveTimeout()
{
    if (m_timerId != 0) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
}

} // namespace AppServer
