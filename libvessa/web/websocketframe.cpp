/*
 * Parses a single WebSocket frame from the front of a receive buffer. readFrame() walks a state
 * machine from the two-byte header through the optional extended length and masking key to the
 * payload, reading through a cursor that leaves the buffer alone. Bytes are removed once the frame
 * is complete or refused; a frame still lacking bytes leaves the buffer whole, and the next call
 * parses it again from the start. checkValidity() judges the header, and setError() turns the
 * frame into a bare close code and reason.
 */
#include "websocketframe.h"

#include <QtEndian>

#include <utility>

namespace
{

constexpr quint8 MaxControlPayload = 125;

// Cursor over the receive buffer; the buffer itself only loses bytes once the read is over.
class Reader
{
public:
    // Keeps a raw pointer into the buffer, so the buffer must not change while the cursor is in
    // use. The read methods do no bounds checks; the caller compares remaining() first.
    explicit Reader(const QByteArray& buffer) : m_data(buffer.constData()), m_size(quint64(buffer.size())) {}

    quint64 remaining() const { return m_size - m_pos; }
    quint64 position() const { return m_pos; }

    quint8 readUInt8() { return quint8(m_data[m_pos++]); }
    quint16 readUInt16()
    {
        const quint16 value = qFromBigEndian<quint16>(m_data + m_pos);
        m_pos += 2;
        return value;
    }
    quint32 readUInt32()
    {
        const quint32 value = qFromBigEndian<quint32>(m_data + m_pos);
        m_pos += 4;
        return value;
    }
    quint64 readUInt64()
    {
        const quint64 value = qFromBigEndian<quint64>(m_data + m_pos);
        m_pos += 8;
        return value;
    }
    QByteArray readBytes(quint64 count)
    {
        // This constructor makes a deep copy, which the payload needs because readFrame() removes
        // the source bytes afterwards. The caller keeps count within int range.
        QByteArray bytes(m_data + m_pos, int(count));
        m_pos += count;
        return bytes;
    }

private:
    const char* m_data;
    quint64 m_size;
    quint64 m_pos = 0;
};

enum class State { Header, Length16, Length64, MaskingKey, Payload, Done, NeedMore };

} // namespace

void WebSocketFrame::clear()
{
    m_closeCode = WebSocketProtocol::CloseCodeNormal;
    m_closeReason = QString();
    m_mask = 0;
    m_opCode = WebSocketProtocol::OpCodeReservedC;
    m_length = 0;
    m_payload = QByteArray();
    m_isFinalFrame = true;
    m_rsv1 = false;
    m_rsv2 = false;
    m_rsv3 = false;
    m_isValid = false;
}

void WebSocketFrame::swap(WebSocketFrame& other) noexcept
{
    using std::swap;
    // Every field needs its line here; one left out would stay behind and mix the two frames.
    swap(m_closeCode, other.m_closeCode);
    swap(m_closeReason, other.m_closeReason);
    swap(m_mask, other.m_mask);
    swap(m_opCode, other.m_opCode);
    swap(m_length, other.m_length);
    swap(m_payload, other.m_payload);
    swap(m_isFinalFrame, other.m_isFinalFrame);
    swap(m_rsv1, other.m_rsv1);
    swap(m_rsv2, other.m_rsv2);
    swap(m_rsv3, other.m_rsv3);
    swap(m_isValid, other.m_isValid);
    swap(m_isIncomplete, other.m_isIncomplete);
}

WebSocketFrame WebSocketFrame::readFrame(QByteArray* buffer, quint64 maxPayloadSize)
{
    WebSocketFrame frame;
    if (!buffer) {
        // A null buffer looks like one without enough bytes, so a caller's read loop simply stops.
        frame.m_isIncomplete = true;
        return frame;
    }
    // Keeps accepted payload lengths small enough for the int casts on QByteArray sizes.
    maxPayloadSize = qMin(maxPayloadSize, MaxFrameSize);

    Reader reader(*buffer);
    State state = State::Header;
    bool hasMask = false;
    quint64 payloadLength = 0;
    // Captures hasMask by reference, since the header that sets it has not been read yet.
    const auto afterLength = [&hasMask] { return hasMask ? State::MaskingKey : State::Payload; };

    while (state != State::Done && state != State::NeedMore) {
        switch (state) {
        case State::Header: {
            if (reader.remaining() < 2) {
                state = State::NeedMore;
                break;
            }
            // The bytes 81 85 mean a final frame (80) with opcode 1, and a masked payload (80) of
            // length 5.
            const quint8 byte0 = reader.readUInt8();
            const quint8 byte1 = reader.readUInt8();
            frame.m_isFinalFrame = (byte0 & 0x80) != 0;
            frame.m_rsv1 = (byte0 & 0x40) != 0;
            frame.m_rsv2 = (byte0 & 0x20) != 0;
            frame.m_rsv3 = (byte0 & 0x10) != 0;
            frame.m_opCode = static_cast<WebSocketProtocol::OpCode>(byte0 & 0x0F);
            hasMask = (byte1 & 0x80) != 0;
            frame.m_length = byte1 & 0x7F;
            // 126 and 127 are markers, not lengths: the real length follows in 2 or 8 bytes.
            // m_length keeps the marker, which is how checkValidity() refuses a control frame with
            // an extended length.
            if (frame.m_length == 126) {
                state = State::Length16;
            } else if (frame.m_length == 127) {
                state = State::Length64;
            } else {
                payloadLength = frame.m_length;
                state = afterLength();
            }
            // Comes after the next state was chosen, so that a bad header overrides it. The two
            // header bytes are then all that is consumed.
            if (!frame.checkValidity())
                state = State::Done;
            break;
        }
        case State::Length16:
            if (reader.remaining() < 2) {
                state = State::NeedMore;
                break;
            }
            payloadLength = reader.readUInt16();
            // A length has to use its shortest form: 125 sent in two bytes is refused, 126 is the
            // first one accepted.
            if (payloadLength < 126) {
                frame.setError(WebSocketProtocol::CloseCodeProtocolError,
                               QStringLiteral("Lengths smaller than 126 must be expressed as one byte."));
                state = State::Done;
            } else {
                state = afterLength();
            }
            break;
        case State::Length64:
            if (reader.remaining() < 8) {
                state = State::NeedMore;
                break;
            }
            payloadLength = reader.readUInt64();
            if (payloadLength & (quint64(1) << 63)) {
                frame.setError(WebSocketProtocol::CloseCodeProtocolError,
                               QStringLiteral("Highest bit of payload length is not 0."));
                state = State::Done;
            } else if (payloadLength <= 0xFFFF) {
                // The same rule for the long form: 65535 is refused here, 65536 is the first
                // length accepted.
                frame.setError(WebSocketProtocol::CloseCodeProtocolError,
                               QStringLiteral("Lengths smaller than 65536 (2^16) must be expressed as 2 bytes."));
                state = State::Done;
            } else {
                state = afterLength();
            }
            break;
        case State::MaskingKey:
            if (reader.remaining() < 4) {
                state = State::NeedMore;
                break;
            }
            frame.m_mask = reader.readUInt32();
            state = State::Payload;
            break;
        case State::Payload:
            // Tested before the size limit, so an empty final fragment still passes when the
            // message has used up its allowance.
            if (payloadLength == 0) {
                state = State::Done;
            } else if (payloadLength > maxPayloadSize && frame.isDataFrame()) {
                // Checked before waiting: a peer must not make us buffer an oversized frame.
                frame.setError(WebSocketProtocol::CloseCodeTooMuchData, QStringLiteral("Maximum framesize exceeded."));
                // The payload stays in the buffer, and just the header, length and key bytes are
                // removed.
                state = State::Done;
            } else if (reader.remaining() < payloadLength) {
                state = State::NeedMore;
            } else {
                frame.m_payload = reader.readBytes(payloadLength);
                if (hasMask)
                    WebSocketProtocol::mask(&frame.m_payload, frame.m_mask);
                state = State::Done;
            }
            break;
        // The loop condition ends the walk before these are reached; they complete the switch over
        // State.
        case State::Done:
        case State::NeedMore:
            break;
        }
    }

    // A masked text frame of 5 bytes removes 2 + 4 + 5 = 11 bytes. With NeedMore nothing is
    // removed, and m_isValid may already be true from the header, so callers have to check for an
    // incomplete frame first.
    if (state == State::NeedMore)
        frame.m_isIncomplete = true;
    else
        buffer->remove(0, int(reader.position()));
    return frame;
}

bool WebSocketFrame::checkValidity()
{
    // The first broken rule decides the reason. The two control frame tests rely on the opcode and
    // length as read from the header: a ping starting with 09 lacks the final bit and fails the
    // last one.
    if (m_rsv1 || m_rsv2 || m_rsv3) {
        setError(WebSocketProtocol::CloseCodeProtocolError, QStringLiteral("Rsv field is non-zero"));
    } else if (WebSocketProtocol::isOpCodeReserved(m_opCode)) {
        setError(WebSocketProtocol::CloseCodeProtocolError, QStringLiteral("Used reserved opcode"));
    } else if (isControlFrame() && m_length > MaxControlPayload) {
        setError(WebSocketProtocol::CloseCodeProtocolError, QStringLiteral("Control frame is larger than 125 bytes"));
    } else if (isControlFrame() && !m_isFinalFrame) {
        setError(WebSocketProtocol::CloseCodeProtocolError, QStringLiteral("Control frames cannot be fragmented"));
    } else {
        m_isValid = true;
    }
    return m_isValid;
}

void WebSocketFrame::setError(WebSocketProtocol::CloseCode code, const QString& closeReason)
{
    // clear() has to come first, because it resets the code and reason too. It also unsets
    // m_isValid, which the header check may have set before a later length error.
    clear();
    m_closeCode = code;
    m_closeReason = closeReason;
}
