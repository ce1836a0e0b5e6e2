#pragma once

#include "frameheader.h"
#include "streamprotocol.h"

#include <QByteArray>
#include <QObject>

namespace AppServer {

class Protocol;

// Cuts one connection's incoming byte stream into frames (12-byte FrameHeader plus payload) and
// hands each complete payload on, wrapped in the Protocol subclass of its type, with
// sigEndOfFrame. Knows nothing of sockets or of what a payload means. A frame may be split
// across reads at any byte, and one read may hold any number of frames.
//
// Bad input:
// - a header whose CRC does not match, or whose type has no protocol class (logged), is
//   dropped with the rest of its read; the next read starts a new frame. Nothing goes to the
//   peer.
// - a declared size that is negative or above the bound of its type (MaxFrameDataSize,
//   MaxStreamFrameSize) in a header the peer really sent (its CRC matches the bytes as sent or
//   as normalised), or a stream header with a length out of bounds, makes the connection
//   unusable: sigFatalError() is emitted (the session closes the connection), the buffer is
//   dropped and the parser is idle. A header whose CRC matches neither is noise and dropped as
//   above. Payload memory grows only with the bytes received, never with the declared size.
//
// A budgeted parser (see setBudgeted) books the bytes of its incomplete frame in a
// process-wide account; a read that takes the account past its budget is fatal as above.
//
// Belongs to its session's thread; reads arrive one at a time, in order. Signals are emitted
// synchronously while processSocketData() runs; a slot may call onStreamAborted() or feed more
// bytes (those are parsed after the current read) and may delete the parser.
class FrameHandler : public QObject
{
    Q_OBJECT

public:
    enum ParseState {
        StateIdle = 0,
        StateHdr = 1,
        StateData = 2,
    };
    Q_ENUM(ParseState)

    // Bound of the declared size of a request, response, push or keep-alive frame (and of any
    // type without a protocol class). Their payload is held in memory whole.
    static constexpr qint64 MaxFrameDataSize = qint64(32) << 20;   // 32 MiB
    // Bound of the declared size of a stream frame: the largest stream header and stream data.
    // Stream data is passed through, never held whole.
    static constexpr qint64 MaxStreamFrameSize = StreamProtocolHeader::FixedSize
            + StreamProtocol::MaxXmlHdrLength + StreamProtocol::MaxDataLength;

    // Bound of the bytes that the incomplete frames of all budgeted parsers may hold together.
    static constexpr qint64 DefaultIncompleteFrameBudget = qint64(256) << 20;   // 256 MiB

    explicit FrameHandler(QObject* parent);
    ~FrameHandler() override;

    // Process-wide; a read that would take the budgeted parsers past it is fatal.
    static void setIncompleteFrameBudget(qint64 bytes);
    // The bytes all budgeted parsers hold in incomplete frames right now.
    static qint64 incompleteFrameBytes();
    // Whether this parser's incomplete frame counts against the budget (a server's parsers do;
    // a client reads only from its own server). Off by default.
    void setBudgeted(bool budgeted);
    // A frame (or a header) has begun and is not complete yet.
    bool hasIncompleteFrame() const { return m_protocol || !m_buffer.isEmpty() || (m_header && m_header->hasVersion()); }
    // The bytes of that frame received so far, its header included (stream data passed on
    // counts too); 0 without one.
    qint64 incompleteFrameReceived() const { return hasIncompleteFrame() ? m_frameReceived : 0; }

    // The largest size a frame of this type may declare.
    static qint64 maxDataSize(int protocolType);

    ParseState state() const { return m_state; }
    bool isStateIdle() const { return m_state == StateIdle; }
    bool isStateHdr() const { return m_state == StateHdr; }
    bool isStateData() const { return m_state == StateData; }

public Q_SLOTS:
    // Feeds the bytes of one read; emits the signals for every frame they complete. An empty
    // read changes nothing.
    void processSocketData(QByteArray bytes);
    // Ends the stream frame being received, if any: it goes out with sigEndOfFrame as ended and
    // the parser becomes idle. The buffered bytes stay.
    void onStreamAborted();

    // Relays of the current stream protocol's signals.
    void onStreamHdr(AppServer::StreamProtocol* stream);
    void onStreamData(AppServer::StreamProtocol* stream, QByteArray data);
    void onStreamDone(AppServer::StreamProtocol* stream);

Q_SIGNALS:
    // One complete frame. The parser gives the protocol up: it stays the parser's child until the
    // receiver takes it (an event reparents it; a stream deletes itself after its end).
    void sigEndOfFrame(AppServer::Protocol* protocol);
    void sigStreamHdr(AppServer::StreamProtocol* stream);
    void sigStreamData(AppServer::StreamProtocol* stream, QByteArray data);
    void sigStreamDone(AppServer::StreamProtocol* stream);
    // The peer sent something that makes the connection unusable; see the class comment.
    void sigFatalError();

private:
    // False when the parser was deleted by a receiver of one of its signals.
    bool parse(const QByteArray& bytes);
    Protocol* createProtocol(int protocolType, qint64 dataSize);
    // Drops the frame being read and the whole buffer; idle.
    void reject();
    void fail(const char* reason, qint64 value);
    // Books what the incomplete frame holds now; false when that passes the budget.
    bool holdIncomplete();
    void releaseHeld();

    ParseState m_state = StateIdle;
    FrameHeader* m_header = nullptr;
    Protocol* m_protocol = nullptr;
    QByteArray m_buffer;
    // Reads fed from a slot while a read is parsed wait here.
    QByteArray m_pending;
    bool m_parsing = false;
    bool m_budgeted = false;
    qint64 m_held = 0;
    qint64 m_frameReceived = 0;
};

} // namespace AppServer
