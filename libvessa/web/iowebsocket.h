#pragma once

#include "vessa_export.h"
#include "websocketdataprocessor.h"
#include "websocketprotocol.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

class QIODevice;
class WebSocketHandshakeRequest;
class WebSocketHandshakeResponse;

// An RFC 6455 endpoint over an already open QIODevice (local socket, TCP socket, pipe, ...).
// It never opens, closes or deletes the device; it only reads and writes it. When the device is
// destroyed the endpoint behaves as if it had none.
//
// Two ways in: upgradeFrom() on the server side, after the answer to a client's handshake has
// been written; open() on the client side, which writes the handshake and checks the answer.
//
// Outgoing data messages go out in frames of at most MaxFramePayload bytes. A device write that
// takes only part of the bytes is completed later (on the device's bytesWritten) before anything
// else is written, so the byte stream never gets out of step; a write that fails stops all
// further writing and is reported through error(). After a protocol error in the incoming
// frames the endpoint sends its close frame and reads nothing more from the device.
//
// Signals are emitted synchronously while incoming bytes are read; a receiver that wants the
// endpoint gone uses deleteLater(), never delete.
//
// Lives in the thread of its device; takes no locks.
class VESSA_EXPORT IOWebSocket : public QObject
{
    Q_OBJECT

public:
    enum HandshakeState
    {
        NotStarted = 0,
        ReadingStatus = 1,
        ReadingHeaders = 2,
        CheckingHeaders = 3,
        Finished = 4 // over, successfully or not; only now are bytes read as frames
    };

    static constexpr int MaxFramePayload = 0x80000;
    // 125 bytes of control payload less the two code bytes.
    static constexpr int MaxCloseReasonBytes = 123;
    static constexpr int MaxControlPayload = 125;

    explicit IOWebSocket(QIODevice* device, QObject* parent = nullptr);
    ~IOWebSocket() override;

    // Server side: the answer to a valid request has been written to device. The endpoint is
    // open at once, unmasked, with the request's URL. pendingBytes are bytes already read from the
    // device after the handshake's empty line (WebSocketHandshakeRequest::takeRemainder()); they
    // are read as the first frames once control returns to the event loop, so the caller can
    // connect its signals first. response is not read.
    static IOWebSocket* upgradeFrom(QIODevice* device, const WebSocketHandshakeRequest& request,
                                    const WebSocketHandshakeResponse& response, QObject* parent = nullptr,
                                    const QByteArray& pendingBytes = QByteArray());

    // Client side: writes the opening handshake for url. True when a request was written.
    bool open(const QUrl& url);

    // Return the payload bytes handed to the device (queued remainders of short writes count);
    // 0 without a device or before the opening handshake is over.
    qint64 sendTextMessage(const QString& message);
    qint64 sendBinaryMessage(const QByteArray& data);

    // Payload cut to 125 bytes; allowed before the handshake is over.
    void ping(const QByteArray& payload = QByteArray());
    // Writes at most one close frame per endpoint. The reason's UTF-8 bytes are cut to 123 on a
    // character boundary. The device stays open: its owner or the peer ends the connection.
    void close(WebSocketProtocol::CloseCode closeCode = WebSocketProtocol::CloseCodeNormal,
               QString reason = QString());
    void enableMasking(bool enable);
    bool isMaskingEnabled() const { return m_maskingEnabled; }

    QString errorString() const { return m_errorString; }
    WebSocketProtocol::CloseCode closeCode() const { return m_closeCode; }
    QString closeReason() const { return m_closeReason; }
    bool isCloseSent() const { return m_closeSent; }
    bool isCloseFrameReceived() const { return m_closeFrameReceived; }
    HandshakeState handshakeState() const { return m_handshakeState; }
    QUrl requestUrl() const { return m_requestUrl; }
    // Device present and open.
    bool isValid() const;
    // Bytes of short writes still waiting for the device.
    qint64 pendingWriteSize() const { return m_outBuffer.size(); }
    WebSocketDataProcessor* dataProcessor() { return &m_dataProcessor; }

    // Client handshake helpers.
    // 16 random bytes (no zero 32-bit word) as 24 Base64 characters.
    QByteArray generateKey() const;
    // Request text ending in an empty line, or an empty string (and an error) when a part
    // contains a line break.
    QString createHandShakeRequest(const QString& resourceName, const QString& host, const QString& origin,
                                   const QString& extensions, const QString& protocols, const QByteArray& key,
                                   const QList<QPair<QString, QString>>& headers);
    QString calculateAcceptKey(const QByteArray& key) const;

    // Frame header of RFC 6455 section 5.2; empty (and an error) for a length beyond 2^63 - 1.
    QByteArray getFrameHeader(WebSocketProtocol::OpCode opCode, quint64 payloadLength, quint32 maskingKey,
                              bool lastFrame);

Q_SIGNALS:
    void aboutToClose();
    void connected();
    void disconnected();
    void error(const QString& msg);
    void pong(quint64 elapsedTime, const QByteArray& payload);
    void textFrameReceived(const QString& frame, bool isLastFrame);
    void binaryFrameReceived(const QByteArray& frame, bool isLastFrame);
    void textMessageReceived(const QString& message);
    void binaryMessageReceived(const QByteArray& message);

public Q_SLOTS:
    void processData();

private:
    qint64 doWriteFrames(const QByteArray& data, bool isBinary);
    quint32 generateMaskingKey() const;
    void processPing(const QByteArray& payload);
    void processPong(const QByteArray& payload);
    void processClose(WebSocketProtocol::CloseCode closeCode, const QString& reason);
    void setErrorString(const QString& message);
    void makeConnections();
    void releaseConnections();
    // Hands bytes to the device in order; a short write is queued and completed later.
    // False when the device is absent or writing has failed.
    bool writeBytes(const QByteArray& bytes);
    void flushPending();
    void processHandshake();
    bool parseStatusLine(const QByteArray& line);
    QString checkHeaders(bool* ok) const;
    QString lastHeaderValue(const QString& name) const;

    QPointer<QIODevice> m_device;
    QString m_errorString;
    QUrl m_requestUrl;
    QByteArray m_key;
    bool m_maskingEnabled = true;
    bool m_closeSent = false;
    bool m_closeFrameReceived = false;
    bool m_writeFailed = false;
    bool m_readFailed = false; // a protocol error left the incoming stream out of step
    WebSocketProtocol::CloseCode m_closeCode = WebSocketProtocol::CloseCodeNormal;
    QString m_closeReason;
    QElapsedTimer m_pingClock;
    WebSocketDataProcessor m_dataProcessor;
    HandshakeState m_handshakeState = NotStarted;
    QByteArray m_statusLine;
    int m_statusCode = 0;
    int m_versionMajor = 0;
    int m_versionMinor = 0;
    QString m_reasonPhrase;
    QList<QPair<QString, QString>> m_responseHeaders;
    int m_lastHeaderIndex = -1; // field a folded line continues; kept across reads
    QByteArray m_readBuffer;
    QByteArray m_outBuffer;
    QList<QMetaObject::Connection> m_deviceConnections;
};
