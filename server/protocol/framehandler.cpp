/*
 * Cuts a connection's byte stream into frames and announces each finished one. Incoming bytes pass
 * through a header stage, which checks CRC and size, and a data stage, where a protocol object
 * chosen by the header's type consumes them. Slots run in the middle of parsing and may feed more
 * bytes, abort a stream or delete the handler, so the parser rechecks its state after them.
 * Process-wide atomic counters limit what budgeted connections hold in incomplete frames.
 */
#include "framehandler.h"

#include "frameheader.h"
#include "keepaliveprotocol.h"
#include "pushprotocol.h"
#include "requestprotocol.h"
#include "responseprotocol.h"

#include <QDebug>
#include <QPointer>

#include <atomic>

namespace AppServer {

namespace {
std::atomic<qint64> s_incompleteFrameBudget{FrameHandler::DefaultIncompleteFrameBudget};
std::atomic<qint64> s_incompleteFrameBytes{0};
} // namespace

FrameHandler::FrameHandler(QObject* parent)
    : QObject(parent)
{
}

FrameHandler::~FrameHandler()
{
    releaseHeld();
}

void FrameHandler::setIncompleteFrameBudget(qint64 bytes)
{
    s_incompleteFrameBudget = bytes;
}

qint64 FrameHandler::incompleteFrameBytes()
{
    return s_incompleteFrameBytes;
}

void FrameHandler::setBudgeted(bool budgeted)
{
    // Once the flag is off, holdIncomplete returns early and no longer adjusts the share, so it is
    // given back first.
    if (!budgeted)
        releaseHeld();
    m_budgeted = budgeted;
}

// Updates this connection's share of the process-wide total and tells whether it may keep it. With
// a budget of 1000 and a total of 900, growing from 100 to 300 bytes makes the total 1100 and
// fails.
bool FrameHandler::holdIncomplete()
{
    if (!m_budgeted)
        return true;
    const bool stream = m_protocol && m_protocol->protocolIdentifier() == Protocol::Stream;
    // For a stream only the buffered bytes count, not the size it has received.
    const qint64 held = m_buffer.size() + (m_protocol && !stream ? m_protocol->receivedSize() : 0);
    const qint64 growth = held - m_held;
    const qint64 total = s_incompleteFrameBytes.fetch_add(growth) + growth;
    m_held = held;
    // A connection that did not grow passes even when the total is over budget, so it is not
    // failed for what others hold.
    return growth <= 0 || total <= s_incompleteFrameBudget;
}

void FrameHandler::releaseHeld()
{
    s_incompleteFrameBytes -= m_held;
    m_held = 0;
}

qint64 FrameHandler::maxDataSize(int protocolType)
{
    return protocolType == Protocol::Stream ? MaxStreamFrameSize : MaxFrameDataSize;
}

void FrameHandler::processSocketData(QByteArray bytes)
{
    // A slot called from parse can lead back here. Such bytes wait in m_pending, which keeps them
    // in order and leaves the running parse its buffer.
    if (m_parsing) {
        m_pending.append(bytes);
        return;
    }
    m_parsing = true;
    // False means a slot deleted this handler, so no member may be touched any more, not even
    // m_parsing.
    if (!parse(bytes))
        return;
    while (!m_pending.isEmpty()) {
        QByteArray next;
        next.swap(m_pending);
        if (!parse(next))
            return;
    }
    m_parsing = false;
}

bool FrameHandler::parse(const QByteArray& bytes)
{
    // Becomes null when a slot deletes the handler; it is checked after the calls that can reach
    // slots.
    QPointer<FrameHandler> self(this);
    m_frameReceived += bytes.size();
    if (m_buffer.isEmpty())
        m_buffer = bytes;
    else
        m_buffer.append(bytes);
    // The local copy keeps the bytes under the cursor alive whatever a slot does meanwhile.
    const QByteArray buffer = m_buffer;
    const char* cursor = buffer.constData();
    const char* const end = cursor + buffer.size();

    for (;;) {
        if (m_state == StateIdle)
            m_state = StateHdr;

        if (m_state == StateHdr) {
            if (!m_header)
                m_header = new FrameHeader(this);
            if (!m_header->read(cursor, end))
                break;
            // Bytes that fail both CRCs are out of step (noise, the tail of an aborted stream):
            // dropped quietly. A size out of bounds that the peer really announced is fatal.
            const bool valid = m_header->verifyCrc();
            if (!valid && !m_header->verifyReceivedCrc()) {
                reject();
                return true;
            }
            const qint64 size = m_header->dataSize();
            if (size < 0 || size > maxDataSize(m_header->protocolType())) {
                fail("FAIL Frame data size out of bounds", size);
                return bool(self);
            }
            // Only the received CRC matched and the size is within bounds: the frame is dropped,
            // but the connection goes on.
            if (!valid) {
                reject();
                return true;
            }
            m_state = StateData;
        }

        if (!m_protocol) {
            m_protocol = createProtocol(m_header->protocolType(), m_header->dataSize());
            if (!m_protocol) {
                qDebug("no data handler defined for protocol handler %d", m_header->protocolType());
                reject();
                return true;
            }
        }

        Protocol* protocol = m_protocol;
        const bool complete = protocol->addData(buffer, cursor);
        if (!self)
            return false;
        // onStreamAborted clears m_protocol, so a pointer that differs from the local one shows
        // that the frame ended inside addData.
        if (m_protocol != protocol) {
            // A slot aborted the stream; go on with the next frame's header.
            m_frameReceived = end - cursor;
            continue;
        }
        auto* stream = qobject_cast<StreamProtocol*>(protocol);
        if (stream && stream->isRefused()) {
            fail("FAIL Stream header length out of bounds", m_header->dataSize());
            return bool(self);
        }
        if (!complete)
            break;

        // The frame's state is cleared before the signal, so a slot that calls onStreamAborted
        // finds no current stream and cannot abort the finished frame.
        delete m_header;
        m_header = nullptr;
        m_protocol = nullptr;
        m_state = StateHdr;
        // What is left of the read belongs to the next frame.
        m_frameReceived = end - cursor;
        Q_EMIT sigEndOfFrame(protocol);
        if (!self)
            return false;
    }

    // Only the bytes of a field that is not complete yet stay for the next read.
    if (cursor < end)
        m_buffer = buffer.mid(int(cursor - buffer.constData()));
    else
        m_buffer.clear();
    if (!holdIncomplete()) {
        fail("FAIL Incomplete frames over budget", s_incompleteFrameBytes);
        return bool(self);
    }
    return true;
}

// Returns null for an unknown type, which makes parse drop the frame. Only streams get
// connections, because they report their progress while the frame is still arriving.
Protocol* FrameHandler::createProtocol(int protocolType, qint64 dataSize)
{
    switch (protocolType) {
    case Protocol::Request:
        return new RequestProtocol(dataSize, this);
    case Protocol::Response:
        return new ResponseProtocol(dataSize, this);
    case Protocol::Push:
        return new PushProtocol(dataSize, this);
    case Protocol::KeepAlive:
        return new KeepAliveProtocol(this);
    case Protocol::Stream: {
        auto* stream = new StreamProtocol(dataSize, this);
        connect(stream, &StreamProtocol::sigStreamHdr, this, &FrameHandler::onStreamHdr);
        connect(stream, &StreamProtocol::sigStreamData, this, &FrameHandler::onStreamData);
        connect(stream, &StreamProtocol::sigEndOfStream, this, &FrameHandler::onStreamDone);
        return stream;
    }
    default:
        return nullptr;
    }
}

void FrameHandler::reject()
{
    delete m_header;
    m_header = nullptr;
    m_buffer.clear();
    m_frameReceived = 0;
    m_state = StateIdle;
    // With the buffer empty and no protocol set, this brings the connection's share down to zero.
    holdIncomplete();
}

void FrameHandler::fail(const char* reason, qint64 value)
{
    qDebug().noquote() << reason << value
                       << "void AppServer::FrameHandler::processSocketData(QByteArray)";
    // Nobody has seen the protocol of the failed frame: a refused stream fails before its
    // header is announced.
    delete m_protocol;
    m_protocol = nullptr;
    reject();
    m_pending.clear();
    releaseHeld();
    // Emitted last, since a slot may delete the handler; callers return bool(self) for that
    // reason.
    Q_EMIT sigFatalError();
}

void FrameHandler::onStreamAborted()
{
    auto* stream = qobject_cast<StreamProtocol*>(m_protocol);
    if (!stream)
        return;
    // The handler forgets the stream before abort and the signal run, so slots already see it
    // ready for a new header. Any other kind of frame is left alone by the check above.
    delete m_header;
    m_header = nullptr;
    m_protocol = nullptr;
    m_state = StateIdle;
    m_frameReceived = m_buffer.size();
    stream->abort();
    Q_EMIT sigEndOfFrame(stream);
}

void FrameHandler::onStreamHdr(StreamProtocol* stream)
{
    Q_EMIT sigStreamHdr(stream);
}

void FrameHandler::onStreamData(StreamProtocol* stream, QByteArray data)
{
    Q_EMIT sigStreamData(stream, data);
}

void FrameHandler::onStreamDone(StreamProtocol* stream)
{
    Q_EMIT sigStreamDone(stream);
}

} // namespace AppServer
