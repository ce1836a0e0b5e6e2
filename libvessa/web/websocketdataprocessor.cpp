/*
 * Assembles WebSocket messages from the frames at the front of a receive buffer and reports them
 * as signals. process() wraps processFrames(), which pulls frames through
 * WebSocketFrame::readFrame(), sends control frames to processControlFrame() and adds data frames
 * to the open message. The opcode, byte count, partial payload and UTF-8 decoder state survive
 * between calls, so a message may arrive over many of them. clear() puts that state back to "no
 * message open" after a whole message, an error or an exception.
 */
#include "websocketdataprocessor.h"

#include "websocketframe.h"

#include <QDebug>
#include <QtEndian>

namespace
{

// Invalid bytes decode to U+0000 and are counted; a leading U+FEFF is part of the message.
constexpr QTextCodec::ConversionFlags MessageDecoding = QTextCodec::ConvertInvalidToNull | QTextCodec::IgnoreHeader;

QString invalidUtf8Reason()
{
    return QStringLiteral("Invalid UTF-8 code encountered.");
}

} // namespace

WebSocketDataProcessor::WebSocketDataProcessor(QObject* parent)
    : QObject(parent)
    , m_codec(QTextCodec::codecForName("UTF-8"))
{
    clear();
}

WebSocketDataProcessor::~WebSocketDataProcessor()
{
    clear();
}

quint64 WebSocketDataProcessor::maxFrameSize()
{
    return WebSocketFrame::MaxFrameSize;
}

void WebSocketDataProcessor::setMaxMessageSize(quint64 size)
{
    // The clamp also bounds the sum of all fragments, which keeps an assembled message within the
    // range of an int.
    m_maxMessageSize = qMin(size, maxFrameSize());
}

void WebSocketDataProcessor::clear()
{
    m_isFragmented = false;
    m_opCode = WebSocketProtocol::OpCodeClose;
    m_messageBytes = 0;
    m_binaryMessage.clear();
    m_textMessage = QString();
    // A decoder with half a character or an error count left over would spoil the next message, so
    // it is replaced. One without either is kept, which saves an allocation per message.
    if (m_decoderState && (m_decoderState->remainingChars != 0 || m_decoderState->invalidChars != 0))
        m_decoderState.reset();
    if (!m_decoderState)
        m_decoderState = std::make_unique<QTextCodec::ConverterState>(MessageDecoding);
}

void WebSocketDataProcessor::process(QByteArray* buffer)
{
    if (!buffer)
        return;
    // A slot connected to one of our signals may throw; the endpoint must still get control back.
    try {
        processFrames(buffer);
    } catch (...) {
        // The frame being handled has already left the buffer, so the next call goes on with the
        // bytes behind it.
        clear();
    }
}

void WebSocketDataProcessor::processFrames(QByteArray* buffer)
{
    for (;;) {
        // What the open message may still take: with a bound of 100 and 60 bytes held, 40. The
        // qMin() matters when the bound was lowered meanwhile: 60 held against 50 gives 0 instead
        // of wrapping around.
        const quint64 allowance = m_maxMessageSize - qMin(m_messageBytes, m_maxMessageSize);
        const WebSocketFrame frame = WebSocketFrame::readFrame(buffer, allowance);
        // This test comes before isValid(), because a frame whose header was accepted but whose
        // payload is still on its way is not an error.
        if (frame.isIncomplete())
            return;
        if (!frame.isValid()) {
            // The reader saw a data frame beyond the message allowance: the message is too big.
            if (frame.closeCode() == WebSocketProtocol::CloseCodeTooMuchData)
                reportError(frame.closeCode(), QStringLiteral("Received message is too big."));
            else
                reportError(frame.closeCode(), frame.closeReason());
            return;
        }
        // Handled ahead of the sequencing checks: a ping between two fragments is allowed and
        // leaves the partial message as it is.
        if (frame.isControlFrame()) {
            processControlFrame(frame);
            return;
        }

        if (m_isFragmented && !frame.isContinuationFrame()) {
            reportError(WebSocketProtocol::CloseCodeProtocolError,
                        QStringLiteral("All data frames after the initial data frame must have opcode 0 (continuation)."));
            return;
        }
        if (!m_isFragmented && frame.isContinuationFrame()) {
            reportError(WebSocketProtocol::CloseCodeProtocolError,
                        QStringLiteral("Received Continuation frame, while there is nothing to continue."));
            return;
        }
        // The first frame alone sets the message type, as continuation frames carry opcode 0.
        // m_isFragmented then stays set until clear() runs after the final frame.
        if (!m_isFragmented) {
            m_opCode = frame.opCode();
            m_isFragmented = !frame.isFinalFrame();
        }

        const QByteArray payload = frame.payload();
        m_messageBytes += quint64(payload.size());
        const bool isFinal = frame.isFinalFrame();

        if (m_opCode == WebSocketProtocol::OpCodeText) {
            // The state carries a character split between fragments. For the bytes E2 82 | AC the
            // first frame yields no text and the second yields the euro sign.
            const QString text = m_codec->toUnicode(payload.constData(), payload.size(), m_decoderState.get());
            // Leftover bytes are an error in the final frame alone; earlier, the next fragment may
            // complete them.
            if (m_decoderState->invalidChars != 0 || (isFinal && m_decoderState->remainingChars != 0)) {
                reportError(WebSocketProtocol::CloseCodeWrongDatatype, invalidUtf8Reason());
                return;
            }
            m_textMessage.append(text);
            Q_EMIT textFrameReceived(text, isFinal);
        } else {
            m_binaryMessage.append(payload);
            Q_EMIT binaryFrameReceived(payload, isFinal);
        }

        if (isFinal) {
            const bool isText = m_opCode == WebSocketProtocol::OpCodeText;
            // The type and the data are copied out before clear() wipes them. Resetting before the
            // emission lets a slot call process() again, or throw, without touching the finished
            // message.
            const QString textMessage = m_textMessage;
            const QByteArray binaryMessage = m_binaryMessage;
            clear();
            if (isText)
                Q_EMIT textMessageReceived(textMessage);
            else
                Q_EMIT binaryMessageReceived(binaryMessage);
            return;
        }
    }
}

bool WebSocketDataProcessor::processControlFrame(const WebSocketFrame& frame)
{
    switch (frame.opCode()) {
    case WebSocketProtocol::OpCodePing:
        Q_EMIT pingReceived(frame.payload());
        break;
    case WebSocketProtocol::OpCodePong:
        Q_EMIT pongReceived(frame.payload());
        break;
    case WebSocketProtocol::OpCodeClose: {
        const QByteArray payload = frame.payload();
        // An empty payload keeps these defaults: a normal close without a reason.
        WebSocketProtocol::CloseCode code = WebSocketProtocol::CloseCodeNormal;
        QString reason;
        if (payload.size() == 1) {
            code = WebSocketProtocol::CloseCodeProtocolError;
            reason = QStringLiteral("Payload of close frame is too small.");
        } else if (payload.size() >= 2) {
            // The code comes first, in network byte order: 03 E8 is 1000.
            const quint16 received = qFromBigEndian<quint16>(payload.constData());
            if (!WebSocketProtocol::isCloseCodeValid(received)) {
                code = WebSocketProtocol::CloseCodeProtocolError;
                reason = QStringLiteral("Invalid close code %1 detected.").arg(received);
            } else {
                code = static_cast<WebSocketProtocol::CloseCode>(received);
                if (payload.size() > 2) {
                    // Fresh state without IgnoreHeader: a leading byte-order mark is dropped.
                    QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull);
                    const QString text = m_codec->toUnicode(payload.constData() + 2, payload.size() - 2, &state);
                    // Leftover bytes count as invalid at once, since a control frame cannot be
                    // continued. The separate state leaves the decoder of an open text message
                    // alone.
                    if (state.invalidChars != 0 || state.remainingChars != 0) {
                        code = WebSocketProtocol::CloseCodeWrongDatatype;
                        reason = invalidUtf8Reason();
                    } else {
                        reason = text;
                    }
                }
            }
        }
        // Faulty close payloads are reported here too, with the code and reason chosen above.
        Q_EMIT closeReceived(code, reason);
        break;
    }
    default:
        break;
    }
    return true;
}

void WebSocketDataProcessor::reportError(WebSocketProtocol::CloseCode code, const QString& reason)
{
    qDebug().noquote() << "FAIL Processing error" << int(code) << reason << Q_FUNC_INFO;
    // Emitted before clear(); if a slot throws, the handler in process() does the clearing.
    Q_EMIT errorEncountered(code, reason);
    clear();
}
