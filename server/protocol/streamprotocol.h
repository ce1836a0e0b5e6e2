#pragma once

#include "protocol.h"
#include "streamprotocolheader.h"

namespace AppServer {

// The receiving side of a stream frame (type 3): the stream header, then the data, which the
// sender writes as raw chunks without frame headers. Data bytes are never accumulated: each
// read's share goes out at once as one sigStreamData chunk, so only the XML header is buffered.
//
// Signals, in order: sigStreamHdr once the header is complete, sigStreamData per read (never
// empty), sigEndOfStream when the data length is reached. After a normal end the protocol
// deletes itself (deferred: valid until control returns to the event loop). A stream ended early
// with abort() is not deleted by itself. Lives in its connection's thread.
class StreamProtocol : public Protocol
{
    Q_OBJECT
    Q_PROPERTY(MachineState currentState READ currentState WRITE setCurrentState)

public:
    enum MachineState {
        StateIdle = 0,
        StateHdr = 1,
        StateData = 2,
    };
    Q_ENUM(MachineState)

    // Bounds of what a peer may announce. The XML header is buffered whole, so it stays small;
    // the data is passed through chunk by chunk and may be large. A stream header that announces
    // a negative length or more than these is refused (isRefused()).
    static constexpr int MaxXmlHdrLength = 64 * 1024;        // 64 KiB
    static constexpr qint64 MaxDataLength = qint64(64) << 30; // 64 GiB

    // The expected length of the Protocol base plays no part in a stream.
    explicit StreamProtocol(qint64 length, QObject* parent = nullptr);
    StreamProtocol();
    // Both copy the header's fields; the copy starts idle at data position 0, with no parent.
    StreamProtocol(const StreamProtocol& other);
    StreamProtocol& operator=(const StreamProtocol& other);

    int protocolIdentifier() const override;
    // Always none: streams reach their receivers through the session's stream signals.
    ProtocolEvent* createEvent(ProtocolHub* hub) override;

    // Reads the header and passes data on from buffer at cursor, moving cursor past what it
    // took; true once the stream has ended. Bytes after the stream's last data byte are left for
    // the next frame. False without taking anything once refused or aborted.
    bool addData(const QByteArray& buffer, const char*& cursor) override;

    // Owned by the protocol.
    StreamProtocolHeader* header() const { return m_header; }
    qint64 dataPosition() const { return m_dataPosition; }
    void setDataPosition(qint64 position) { m_dataPosition = position; }

    MachineState currentState() const { return m_state; }
    void setCurrentState(MachineState state) { m_state = state; }
    bool isStateIdle() const { return m_state == StateIdle; }
    bool isStateHdr() const { return m_state == StateHdr; }
    bool isStateData() const { return m_state == StateData; }
    // Idle, a fresh header, position 0; clears the ended, refused and aborted marks.
    void initVars();

    // The header announced a length out of bounds; the stream cannot go on and the connection
    // is out of step. Set before sigStreamHdr, so no receiver has seen this stream.
    bool isRefused() const { return m_refused; }
    // Ends the stream early, also from a slot connected to one of its signals: no further
    // signal is emitted and addData takes nothing more. Used by the frame parser.
    void abort();
    bool isAborted() const { return m_aborted; }

Q_SIGNALS:
    void sigStreamHdr(AppServer::StreamProtocol* stream);
    void sigStreamData(AppServer::StreamProtocol* stream, QByteArray data);
    void sigEndOfStream(AppServer::StreamProtocol* stream);

private:
    // Reads the header parts still missing; true once the data length has been read.
    bool readHeader(const char*& cursor, const char* end);
    bool finish();

    StreamProtocolHeader* m_header = nullptr;
    MachineState m_state = StateIdle;
    qint64 m_dataPosition = 0;
    bool m_xmlRead = false;
    bool m_ended = false;
    bool m_refused = false;
    bool m_aborted = false;
};

// The id of the request that stream belongs to; empty without a stream or header.
inline QString streamRequestId(StreamProtocol* stream)
{
    return stream && stream->header() ? stream->header()->xmlData().requestId : QString();
}

} // namespace AppServer

// One declaration for every unit that registers or queues it (as "OrvoStreamData").
Q_DECLARE_METATYPE(AppServer::StreamProtocol)
