#pragma once

#include "vessa_export.h"
#include "websocketprotocol.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTextCodec>

#include <memory>

class WebSocketFrame;

// Turns the frames in a WebSocket endpoint's receive buffer into events: fragments and whole
// text/binary messages, pings, pongs and close requests. Enforces RFC 6455 sequencing, checks
// UTF-8 across fragment boundaries and bounds message size. Every violation is reported once
// through errorEncountered() with the close code and English reason to close with; the
// partial message is then dropped. Nothing throws out of process().
//
// Lives in its endpoint's thread; all signals are emitted synchronously from process().
class VESSA_EXPORT WebSocketDataProcessor : public QObject
{
    Q_OBJECT

public:
    // Default bound on one message's payload bytes (all fragments together): 64 MiB.
    // A message needing more closes with 1009, detected from the frame header so the endpoint
    // never buffers more than the bound for one frame.
    static constexpr quint64 DefaultMaxMessageSize = 64ULL * 1024 * 1024;

    explicit WebSocketDataProcessor(QObject* parent = nullptr);
    ~WebSocketDataProcessor() override;

    // Largest payload of a single frame the reader accepts at all (2^31 - 2 bytes).
    static quint64 maxFrameSize();

    // Inclusive bound on the payload bytes of one message. Values above maxFrameSize() are
    // clamped to it. Applies from the next frame read; a message already open keeps its bytes.
    quint64 maxMessageSize() const { return m_maxMessageSize; }
    void setMaxMessageSize(quint64 size);

Q_SIGNALS:
    void pingReceived(const QByteArray& data);
    void pongReceived(const QByteArray& data);
    void closeReceived(WebSocketProtocol::CloseCode closeCode, const QString& closeReason);
    // One fragment of a text message: only the text decoded from this frame.
    void textFrameReceived(const QString& frame, bool lastFrame);
    void binaryFrameReceived(const QByteArray& frame, bool lastFrame);
    // Emitted after the last fragment's frame signal; the processor is already reset.
    void textMessageReceived(const QString& message);
    void binaryMessageReceived(const QByteArray& message);
    void errorEncountered(WebSocketProtocol::CloseCode code, const QString& description);

public Q_SLOTS:
    // Consumes frames from the front of *buffer. Returns after one whole message, one control
    // frame or one error, or when no complete frame is left; the caller calls again while the
    // buffer keeps shrinking. Bytes behind an offending frame stay in the buffer.
    void process(QByteArray* buffer);
    // Drops any partly assembled message and resets the UTF-8 decoder.
    void clear();

private:
    void processFrames(QByteArray* buffer);
    bool processControlFrame(const WebSocketFrame& frame);
    void reportError(WebSocketProtocol::CloseCode code, const QString& reason);

    bool m_isFragmented = false;
    WebSocketProtocol::OpCode m_opCode = WebSocketProtocol::OpCodeClose;
    quint64 m_messageBytes = 0;
    quint64 m_maxMessageSize = DefaultMaxMessageSize;
    QByteArray m_binaryMessage;
    QString m_textMessage;
    std::unique_ptr<QTextCodec::ConverterState> m_decoderState;
    QTextCodec* m_codec = nullptr;
};
