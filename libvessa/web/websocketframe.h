#pragma once

#include "vessa_export.h"
#include "websocketprotocol.h"

#include <QByteArray>
#include <QString>

// One RFC 6455 frame as received: header fields, unmasked payload and, when the bytes broke a
// rule, the close code and reason the connection is to be closed with.
//
// readFrame() takes a frame from the front of a receive buffer without blocking. A returned
// frame is in exactly one of three states; test isIncomplete() first, since an incomplete frame
// may already have passed the header checks:
//   - incomplete: the buffer does not yet hold the whole frame and is left untouched;
//   - invalid:    isValid() false, closeCode()/closeReason() set, the bytes read so far removed
//                 (the bytes after the violation stay; the caller closes the connection);
//   - valid:      the whole frame removed from the buffer.
// Masked and unmasked frames are read alike. Nothing throws.
class VESSA_EXPORT WebSocketFrame
{
public:
    // Largest payload of one frame the reader accepts at all (2^31 - 2 bytes, inclusive):
    // the limit of a QByteArray.
    static constexpr quint64 MaxFrameSize = 2147483646ULL;

    WebSocketFrame() = default;

    WebSocketProtocol::CloseCode closeCode() const { return m_closeCode; }
    QString closeReason() const { return m_closeReason; }
    quint32 mask() const { return m_mask; }
    WebSocketProtocol::OpCode opCode() const { return m_opCode; }
    QByteArray payload() const { return m_payload; }
    bool isFinalFrame() const { return m_isFinalFrame; }
    bool isValid() const { return m_isValid; }
    bool isIncomplete() const { return m_isIncomplete; }

    bool isControlFrame() const { return (m_opCode & 0x08) != 0; }
    bool isDataFrame() const { return !isControlFrame(); }
    bool isContinuationFrame() const { return m_opCode == WebSocketProtocol::OpCodeContinue; }
    // A frame that carried the key 0 reports no mask (unmasking with 0 changes nothing).
    bool hasMask() const { return m_mask != 0; }

    // Back to the defaults; the incomplete flag keeps its value.
    void clear();
    void swap(WebSocketFrame& other) noexcept;

    // Reads one frame from the front of *buffer. A data frame whose announced payload exceeds
    // maxPayloadSize (inclusive bound, capped at MaxFrameSize) fails with 1009 as soon as its
    // length is known, before any wait for the payload, so a caller's message limit also bounds
    // what it buffers. Control frames are bounded by 125 bytes instead.
    static WebSocketFrame readFrame(QByteArray* buffer, quint64 maxPayloadSize = MaxFrameSize);

private:
    bool checkValidity();
    void setError(WebSocketProtocol::CloseCode code, const QString& closeReason);

    WebSocketProtocol::CloseCode m_closeCode = WebSocketProtocol::CloseCodeNormal;
    QString m_closeReason;
    quint32 m_mask = 0;
    WebSocketProtocol::OpCode m_opCode = WebSocketProtocol::OpCodeReservedC;
    quint8 m_length = 0;
    QByteArray m_payload;
    bool m_isFinalFrame = true;
    bool m_rsv1 = false;
    bool m_rsv2 = false;
    bool m_rsv3 = false;
    bool m_isValid = false;
    bool m_isIncomplete = false;
};

inline void swap(WebSocketFrame& a, WebSocketFrame& b) noexcept
{
    a.swap(b);
}
