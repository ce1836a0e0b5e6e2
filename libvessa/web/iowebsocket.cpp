/*
 * Speaks the WebSocket protocol over a QIODevice, as the server side of an upgraded connection or
 * as a client that sends its own opening request. Incoming bytes collect in m_readBuffer;
 * processData() gives them to the handshake parser until m_handshakeState is Finished, then to
 * m_dataProcessor, whose signals are forwarded or answered here. Outgoing frames pass through
 * writeBytes(), which queues in m_outBuffer what the device does not take at once, for
 * flushPending() to send later. A client calls open() and waits for connected() before sending
 * messages, while a socket from upgradeFrom() can send immediately.
 */
#include "iowebsocket.h"

#include "websockethandshakerequest.h"
#include "websockethandshakeresponse.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QIODevice>
#include <QRandomGenerator64>
#include <QtEndian>

#include <limits>

namespace
{

// Largest prefix of utf8 of at most maxBytes that does not split a character.
QByteArray cutUtf8(const QByteArray& utf8, int maxBytes)
{
    if (utf8.size() <= maxBytes)
        return utf8;
    int end = maxBytes;
    // Continuation bytes have the form 10xxxxxx, so the cut moves back until it stands before a
    // lead byte. With "aé" (61 C3 A9) and maxBytes 2, the byte at 2 is A9, end drops to 1, C3
    // stops the loop and "a" is returned. at(end) is in range because the text is longer than
    // maxBytes.
    while (end > 0 && (quint8(utf8.at(end)) & 0xC0) == 0x80)
        --end;
    return utf8.left(end);
}

// Decodes only the part before the first NUL byte, so the resulting string holds no embedded zero
// character; without a NUL the whole array is decoded.
QString fromUtf8UpToZero(const QByteArray& bytes)
{
    const int zero = bytes.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero));
}

QString fromLatin1UpToZero(const QByteArray& bytes)
{
    const int zero = bytes.indexOf('\0');
    return QString::fromLatin1(zero < 0 ? bytes : bytes.left(zero));
}

bool containsLineBreak(const QString& text)
{
    return text.contains(QLatin1String("\r\n"));
}

} // namespace

IOWebSocket::IOWebSocket(QIODevice* device, QObject* parent)
    : QObject(parent)
    , m_device(device)
{
}

// QObject drops our connections to the device; the device itself is left alone.
IOWebSocket::~IOWebSocket() = default;

// Builds the server side of a connection whose HTTP handshake is already answered. pendingBytes
// are bytes that were read from the device behind the request and belong to the first frames; they
// would be lost if they were not handed over here.
IOWebSocket* IOWebSocket::upgradeFrom(QIODevice* device, const WebSocketHandshakeRequest& request,
                                      const WebSocketHandshakeResponse& response, QObject* parent,
                                      const QByteArray& pendingBytes)
{
    Q_UNUSED(response)
    qDebug().noquote() << "Upgrading to IOWebSocket";
    auto* socket = new IOWebSocket(device, parent);
    // Set before any data is processed, so that processData() treats the first bytes as frames and
    // not as a handshake answer.
    socket->m_handshakeState = Finished;
    socket->makeConnections();
    socket->m_requestUrl = request.requestUrl();
    // The protocol has only clients mask their frames; a server sends them plain.
    socket->enableMasking(false);
    if (!pendingBytes.isEmpty())
    {
        socket->m_readBuffer = pendingBytes;
        // Later, so that the caller's connections see the first frames.
        QMetaObject::invokeMethod(socket, &IOWebSocket::processData, Qt::QueuedConnection);
    }
    return socket;
}

// Tells only about the device: it is true as soon as the device is open, even while a client
// handshake is still running.
bool IOWebSocket::isValid() const
{
    return m_device && m_device->isOpen();
}

void IOWebSocket::enableMasking(bool enable)
{
    m_maskingEnabled = enable;
}

// Wires the frame processor and the device to this socket. The processor's connections are not
// checked for duplicates, so a socket that is already wired must call releaseConnections() first,
// as open() does; otherwise each frame would be reported twice.
void IOWebSocket::makeConnections()
{
    connect(&m_dataProcessor, &WebSocketDataProcessor::textFrameReceived, this, &IOWebSocket::textFrameReceived);
    connect(&m_dataProcessor, &WebSocketDataProcessor::binaryFrameReceived, this,
            &IOWebSocket::binaryFrameReceived);
    connect(&m_dataProcessor, &WebSocketDataProcessor::binaryMessageReceived, this,
            &IOWebSocket::binaryMessageReceived);
    connect(&m_dataProcessor, &WebSocketDataProcessor::textMessageReceived, this,
            &IOWebSocket::textMessageReceived);
    connect(&m_dataProcessor, &WebSocketDataProcessor::errorEncountered, this,
            [this](WebSocketProtocol::CloseCode code, const QString& description) {
                // The bytes behind a broken frame are out of step: reading on would turn them
                // into made-up frames, so nothing more is read from this stream.
                m_readFailed = true;
                m_readBuffer.clear();
                close(code, description);
            });
    connect(&m_dataProcessor, &WebSocketDataProcessor::pingReceived, this, &IOWebSocket::processPing);
    connect(&m_dataProcessor, &WebSocketDataProcessor::pongReceived, this, &IOWebSocket::processPong);
    connect(&m_dataProcessor, &WebSocketDataProcessor::closeReceived, this, &IOWebSocket::processClose);

    // The device connections are remembered one by one, so a second call replaces them without
    // touching connections that others made between the device and this socket.
    for (const QMetaObject::Connection& connection : qAsConst(m_deviceConnections))
        disconnect(connection);
    m_deviceConnections.clear();
    if (!m_device)
        return;
    m_deviceConnections << connect(m_device.data(), &QIODevice::readyRead, this, &IOWebSocket::processData);
    // The processor is cut off before disconnected() goes out, so no message signal can follow it.
    m_deviceConnections << connect(m_device.data(), &QIODevice::aboutToClose, this, [this]() {
        releaseConnections();
        Q_EMIT disconnected();
    });
    m_deviceConnections << connect(m_device.data(), &QIODevice::bytesWritten, this, &IOWebSocket::flushPending);
}

// Silences the frame processor only. The device connections stay, so bytes are still read and
// queued output is still flushed.
void IOWebSocket::releaseConnections()
{
    disconnect(&m_dataProcessor, nullptr, this, nullptr);
}

// Runs on each readyRead and once from the queued call in upgradeFrom(). It moves what the device
// has into m_readBuffer and works through it until the buffer is empty or a pass makes no
// progress.
void IOWebSocket::processData()
{
    if (!m_device)
        return;
    // A closing device may still leave buffered frames to go through (unreported).
    if (m_device->isReadable())
        m_readBuffer.append(m_device->readAll());
    // After a broken frame the device is still drained, but its bytes are thrown away.
    if (m_readFailed)
    {
        m_readBuffer.clear();
        return;
    }
    // A receiver may delete us while we report.
    const QPointer<IOWebSocket> self(this);
    while (self && !m_readBuffer.isEmpty())
    {
        const int before = m_readBuffer.size();
        if (m_handshakeState == Finished)
            m_dataProcessor.process(&m_readBuffer);
        else
            processHandshake();
        // An unchanged size means that the rest is an incomplete frame or header line. It stays in
        // the buffer until more bytes arrive; without this break the loop would spin forever.
        if (self && m_readBuffer.size() == before)
            break;
    }
}

// Returns true when the bytes were written or queued, so success does not mean that they have left
// the device. After one failed write m_writeFailed stays set and later calls return false, since a
// gap in the stream would put the peer out of step with the frame borders.
bool IOWebSocket::writeBytes(const QByteArray& bytes)
{
    if (!m_device || m_writeFailed)
        return false;
    if (bytes.isEmpty())
        return true;
    if (!m_outBuffer.isEmpty())
    {
        // Earlier bytes still wait; keep the order.
        m_outBuffer.append(bytes);
        return true;
    }
    const qint64 written = m_device->write(bytes);
    if (written < 0)
    {
        m_writeFailed = true;
        return false;
    }
    // An explicit copy: bytes may be raw data that dies with the caller's buffer.
    if (written < bytes.size())
        m_outBuffer = QByteArray(bytes.constData() + written, bytes.size() - int(written));
    return true;
}

// Runs whenever the device reports progress. A short write leaves the remainder in m_outBuffer for
// the next bytesWritten signal, and while that remainder exists writeBytes() appends behind it.
void IOWebSocket::flushPending()
{
    if (!m_device || m_writeFailed || m_outBuffer.isEmpty())
        return;
    const qint64 written = m_device->write(m_outBuffer);
    if (written < 0)
    {
        m_writeFailed = true;
        // The queue can no longer be delivered, so its memory is released.
        m_outBuffer.clear();
        setErrorString(QStringLiteral("Error writing bytes to device."));
        return;
    }
    m_outBuffer.remove(0, int(written));
}

// Zero is skipped because the frame code uses key 0 to mean "not masked". The test comes after the
// 64-bit random number is narrowed to 32 bits, so a number whose low half is zero is drawn again
// too.
quint32 IOWebSocket::generateMaskingKey() const
{
    quint32 key = 0;
    while (key == 0)
        key = QRandomGenerator64::global()->generate();
    return key;
}

// Builds the bytes that precede a payload. The peer reads the length from the smallest form that
// fits: 7 bits, 16 bits or 64 bits. A final unmasked text frame of 5 bytes gets the header 81 05.
// An empty result means that the length was refused.
QByteArray IOWebSocket::getFrameHeader(WebSocketProtocol::OpCode opCode, quint64 payloadLength, quint32 maskingKey,
                                       bool lastFrame)
{
    // The 64-bit length field must have its top bit clear, which limits a payload to the largest
    // qint64.
    if (payloadLength > quint64(std::numeric_limits<qint64>::max()))
    {
        setErrorString(QStringLiteral("WebSocket::getHeader: payload too big!"));
        return QByteArray();
    }
    QByteArray header;
    // The longest header has 2 fixed bytes, 8 length bytes and 4 key bytes.
    header.reserve(14);
    header.append(char((lastFrame ? 0x80 : 0x00) | (quint8(opCode) & 0x0F)));
    const char maskBit = maskingKey != 0 ? char(0x80) : char(0x00);
    if (payloadLength <= 125)
    {
        header.append(char(maskBit | char(payloadLength)));
    }
    else if (payloadLength <= 0xFFFF)
    {
        // 126 announces that two length bytes follow, in network order: a payload of 300 bytes
        // gives 7E 01 2C when unmasked.
        header.append(char(maskBit | 126));
        char length[2];
        qToBigEndian<quint16>(quint16(payloadLength), length);
        header.append(length, 2);
    }
    else
    {
        // 127 announces eight length bytes.
        header.append(char(maskBit | 127));
        char length[8];
        qToBigEndian<quint64>(payloadLength, length);
        header.append(length, 8);
    }
    if (maskingKey != 0)
    {
        char key[4];
        qToBigEndian<quint32>(maskingKey, key);
        header.append(key, 4);
    }
    return header;
}

qint64 IOWebSocket::sendTextMessage(const QString& message)
{
    return doWriteFrames(message.toUtf8(), false);
}

qint64 IOWebSocket::sendBinaryMessage(const QByteArray& data)
{
    return doWriteFrames(data, true);
}

// Splits a message into frames of at most MaxFramePayload bytes and returns the number of payload
// bytes written or queued, without headers. Zero is returned before the handshake is finished, but
// also for an empty message that was sent.
qint64 IOWebSocket::doWriteFrames(const QByteArray& data, bool isBinary)
{
    if (!m_device || m_handshakeState != Finished)
        return 0;
    QByteArray payload = data;
    // Masking changes the bytes in place, so the payload must not share its memory with the
    // caller's array.
    payload.detach();
    const qint64 size = payload.size();
    // Rounds up: 2 * MaxFramePayload + 1 bytes need three frames, the last holding one byte. An
    // empty message still needs one frame, or the peer would never see it.
    const int frameCount = size == 0 ? 1 : int((size + MaxFramePayload - 1) / MaxFramePayload);
    qint64 total = 0;
    qint64 offset = 0;
    for (int i = 0; i < frameCount; ++i)
    {
        // Each frame gets a key of its own, as the protocol demands of a client.
        const quint32 key = m_maskingEnabled ? generateMaskingKey() : 0;
        const int chunk = int(qMin<qint64>(size - offset, MaxFramePayload));
        // Only the first frame names the message type; the following ones are continuations, and
        // the final flag on the last one ends the message.
        const WebSocketProtocol::OpCode opCode = i > 0 ? WebSocketProtocol::OpCodeContinue
                                                 : (isBinary ? WebSocketProtocol::OpCodeBinary
                                                             : WebSocketProtocol::OpCodeText);
        if (!writeBytes(getFrameHeader(opCode, quint64(chunk), key, i == frameCount - 1)))
        {
            setErrorString(QStringLiteral("Error writing bytes to device."));
            break;
        }
        if (chunk > 0)
        {
            char* bytes = payload.data() + offset;
            if (key != 0)
                WebSocketProtocol::mask(bytes, quint64(chunk), key);
            // fromRawData() makes no copy of the chunk, which is fine here because payload
            // outlives the call and writeBytes() copies what it has to queue.
            if (!writeBytes(QByteArray::fromRawData(bytes, chunk)))
            {
                setErrorString(QStringLiteral("Error writing bytes to device."));
                break;
            }
            total += chunk;
        }
        offset += chunk;
    }
    // The sizes differ only when the loop was left early by a failed write. As this text differs
    // from the one set there, error() is emitted a second time, now with the counts.
    if (total != size)
        setErrorString(QStringLiteral("Bytes written %1 != %2.").arg(total).arg(size));
    return total;
}

// Sends one ping with at most MaxControlPayload bytes of the payload; anything beyond that is
// dropped, since control frames cannot be split.
void IOWebSocket::ping(const QByteArray& payload)
{
    QByteArray bytes = payload.left(MaxControlPayload);
    // Restarted by each ping, so with several pings under way the time given by pong() counts from
    // the latest one.
    m_pingClock.start();
    const quint32 key = m_maskingEnabled ? generateMaskingKey() : 0;
    if (key != 0)
        WebSocketProtocol::mask(&bytes, key);
    if (m_device)
        writeBytes(getFrameHeader(WebSocketProtocol::OpCodePing, quint64(bytes.size()), key, true) + bytes);
}

// Answers a ping with a pong that carries the same payload, as the protocol requires. Header and
// payload are queued in order by writeBytes(), so no other frame can come between them.
void IOWebSocket::processPing(const QByteArray& payload)
{
    if (!m_device)
        return;
    const quint32 key = m_maskingEnabled ? generateMaskingKey() : 0;
    writeBytes(getFrameHeader(WebSocketProtocol::OpCodePong, quint64(payload.size()), key, true));
    if (!payload.isEmpty())
    {
        QByteArray bytes = payload;
        if (key != 0)
            WebSocketProtocol::mask(&bytes, key);
        writeBytes(bytes);
    }
}

void IOWebSocket::processPong(const QByteArray& payload)
{
    // A peer may send a pong nobody asked for; if no ping was ever sent, the elapsed time is given
    // as 0.
    const quint64 elapsed = m_pingClock.isValid() ? quint64(m_pingClock.elapsed()) : 0;
    Q_EMIT pong(elapsed, payload);
}

// Sends the close frame at most once and emits aboutToClose(). The device is not closed here; that
// is left to the owner of the device. Frames may still arrive after this call.
void IOWebSocket::close(WebSocketProtocol::CloseCode closeCode, QString reason)
{
    if (!m_device || m_closeSent)
        return;
    m_closeCode = closeCode;
    // Cut on a character boundary so the peer's UTF-8 check accepts the reason.
    const QByteArray reasonBytes = cutUtf8(reason.toUtf8(), MaxCloseReasonBytes);
    // The stored reason ends at the first NUL, while the frame carries all of the shortened bytes.
    m_closeReason = fromUtf8UpToZero(reasonBytes);

    // A close payload starts with the code as two bytes in network order: 1000 is sent as 03 E8,
    // followed by the reason.
    QByteArray payload(2, Qt::Uninitialized);
    qToBigEndian<quint16>(quint16(closeCode), payload.data());
    payload.append(reasonBytes);
    const quint32 key = m_maskingEnabled ? generateMaskingKey() : 0;
    if (key != 0)
        WebSocketProtocol::mask(&payload, key);
    writeBytes(getFrameHeader(WebSocketProtocol::OpCodeClose, quint64(payload.size()), key, true) + payload);
    // Set before the signal, so a handler of aboutToClose() that calls close() again gets an
    // immediate return.
    m_closeSent = true;
    Q_EMIT aboutToClose();
}

// Answers the peer's close frame by echoing its code and reason. If our own close frame went out
// first, close() returns at once and nothing is sent twice.
void IOWebSocket::processClose(WebSocketProtocol::CloseCode closeCode, const QString& reason)
{
    m_closeFrameReceived = true;
    close(closeCode, reason);
}

// Logs and reports a message only when it differs from the last one, so a failure that repeats
// with the same text reaches error() once.
void IOWebSocket::setErrorString(const QString& message)
{
    if (message == m_errorString)
        return;
    qDebug().noquote() << "FAIL" << message << "void IOWebSocket::setErrorString(const QString &)";
    m_errorString = message;
    Q_EMIT error(message);
}

// ---- client side opening handshake ----

bool IOWebSocket::open(const QUrl& url)
{
    // A line break inside the URL could add header lines of its own to the request.
    if (!url.isValid() || url.toString().contains(QLatin1String("\r\n")))
    {
        setErrorString(QStringLiteral("Invalid URL."));
        return false;
    }
    // The processor is unwired before makeConnections() wires it again below, and the state left
    // from an earlier connection is cleared before new bytes can arrive.
    releaseConnections();
    if (!m_device)
        return false;
    m_dataProcessor.clear();
    m_closeSent = false;
    m_closeFrameReceived = false;
    m_readFailed = false;
    m_readBuffer.clear();
    m_requestUrl = url;
    makeConnections();
    // Kept until the answer comes, because checkHeaders() computes the expected accept value from
    // it.
    m_key = generateKey();

    // The request target must be one token of ASCII: a decoded path could carry blanks or
    // non-Latin-1 characters into the request line, and an empty one is no target at all.
    QString resourceName = url.path(QUrl::FullyEncoded);
    if (resourceName.isEmpty())
        resourceName = QStringLiteral("/");
    QString host = url.toString(QUrl::RemoveScheme | QUrl::RemoveUserInfo | QUrl::RemovePort | QUrl::RemovePath
                                | QUrl::RemoveQuery | QUrl::RemoveFragment);
    if (host.startsWith(QLatin1String("//")))
        host.remove(0, 2);
    host += QLatin1Char(':') + QString::number(url.port(80));

    const QString request =
        createHandShakeRequest(resourceName, host, QString(), QString(), QString(), m_key, {});
    // An empty request means that a part was refused, and the error has been reported already.
    if (request.isEmpty())
        return false;
    // Success here means only that the request was handed over. The outcome follows through
    // connected() or error() once processHandshake() has read the answer.
    writeBytes(request.toLatin1());
    return true;
}

// Four non-zero 32-bit values make the 16 random bytes that the protocol asks for, which become 24
// Base64 characters. The byte order of the machine does not matter for random data.
QByteArray IOWebSocket::generateKey() const
{
    QByteArray bytes;
    bytes.reserve(16);
    for (int i = 0; i < 4; ++i)
    {
        const quint32 value = generateMaskingKey();
        bytes.append(reinterpret_cast<const char*>(&value), sizeof(value));
    }
    return bytes.toBase64();
}

QString IOWebSocket::createHandShakeRequest(const QString& resourceName, const QString& host, const QString& origin,
                                            const QString& extensions, const QString& protocols,
                                            const QByteArray& key, const QList<QPair<QString, QString>>& headers)
{
    // These texts are copied into header lines, where a line break would start a new header. The
    // first one found stops the request, and its own message is reported.
    const QList<QPair<QString, QString>> checks = {
        {resourceName, QStringLiteral("The resource name contains newlines. Possible attack detected.")},
        {host, QStringLiteral("The hostname contains newlines. Possible attack detected.")},
        {origin, QStringLiteral("The origin contains newlines. Possible attack detected.")},
        {extensions, QStringLiteral("The extensions attribute contains newlines. Possible attack detected.")},
        {protocols, QStringLiteral("The protocols attribute contains newlines. Possible attack detected.")},
    };
    for (const auto& check : checks)
    {
        if (containsLineBreak(check.first))
        {
            setErrorString(check.second);
            return QString();
        }
    }
    QStringList lines;
    lines << QStringLiteral("GET ") + resourceName + QStringLiteral(" HTTP/1.1")
          << QStringLiteral("Host: ") + host << QStringLiteral("Upgrade: websocket")
          << QStringLiteral("Connection: Upgrade") << QStringLiteral("Sec-WebSocket-Key: ") + QString::fromLatin1(key);
    if (!origin.isEmpty())
        lines << QStringLiteral("Origin: ") + origin;
    lines << QStringLiteral("Sec-WebSocket-Version: ") + QString::number(WebSocketProtocol::VersionLatest);
    if (!extensions.isEmpty())
        lines << QStringLiteral("Sec-WebSocket-Extensions: ") + extensions;
    if (!protocols.isEmpty())
        lines << QStringLiteral("Sec-WebSocket-Protocol: ") + protocols;
    for (const auto& header : headers)
        lines << header.first + QStringLiteral(": ") + header.second;
    // Two empty entries make the joined text end in two line breaks: one closes the last header,
    // the other forms the blank line that ends the request.
    lines << QString() << QString();
    return lines.join(QStringLiteral("\r\n"));
}

// The server proves that it understood the request by hashing the client's key together with this
// constant, which the protocol fixes. The 20-byte SHA-1 digest becomes 28 Base64 characters.
QString IOWebSocket::calculateAcceptKey(const QByteArray& key) const
{
    const QByteArray digest = QCryptographicHash::hash(key + QByteArrayLiteral("258EAFA5-E914-47DA-95CA-C5AB0DC85B11"),
                                                       QCryptographicHash::Sha1);
    return QString::fromLatin1(digest.toBase64());
}

// Relies on fixed positions: in "HTTP/1.1 101 Switching Protocols" the version digits stand at 5
// and 7 and the code starts at 9. The next blank is at 12, so mid(9, 3) yields 101. The reason is
// optional; without a second blank the code runs to the end of the line.
bool IOWebSocket::parseStatusLine(const QByteArray& line)
{
    if (line.size() < 11 || !line.startsWith("HTTP/") || line.at(6) != '.' || line.at(8) != ' ')
        return false;
    m_versionMajor = line.at(5) - '0';
    m_versionMinor = line.at(7) - '0';
    QByteArray body = line;
    while (body.endsWith('\n') || body.endsWith('\r'))
        body.chop(1);
    const int blank = body.indexOf(' ', 9);
    bool ok = false;
    m_statusCode = body.mid(9, blank < 0 ? -1 : blank - 9).toInt(&ok);
    m_reasonPhrase = blank < 0 ? QString() : QString::fromLatin1(line.mid(blank + 1));
    // A character below '0' gives a negative number, which the cast turns into a huge one, so a
    // single comparison rejects anything that is not a digit.
    return ok && unsigned(m_versionMajor) <= 9 && unsigned(m_versionMinor) <= 9;
}

// Searches from the end, so the last of several fields with the same name wins. Names are stored
// in lower case, and the name passed in must be lower case too. A missing field gives an empty
// string.
QString IOWebSocket::lastHeaderValue(const QString& name) const
{
    for (int i = m_responseHeaders.size() - 1; i >= 0; --i)
    {
        if (m_responseHeaders.at(i).first == name)
            return m_responseHeaders.at(i).second;
    }
    return QString();
}

// Judges the complete answer: sets ok and returns an empty string when the upgrade is accepted,
// otherwise returns the error text. It changes no state, leaving the reporting to
// processHandshake().
QString IOWebSocket::checkHeaders(bool* ok) const
{
    *ok = false;
    const QString accept = lastHeaderValue(QStringLiteral("sec-websocket-accept"));
    const QString upgrade = lastHeaderValue(QStringLiteral("upgrade"));
    const QString connection = lastHeaderValue(QStringLiteral("connection"));
    const QString version = lastHeaderValue(QStringLiteral("sec-websocket-version"));
    if (m_statusCode == 101)
    {
        if (accept.isEmpty() || m_versionMajor < 1 || m_versionMinor < 1
            || upgrade.toLower() != QLatin1String("websocket") || connection.toLower() != QLatin1String("upgrade"))
        {
            return QStringLiteral("IOWebSocket::processHandshake: Invalid statusline in response: %1.")
                .arg(fromLatin1UpToZero(m_statusLine));
        }
        // A mismatch means that the answer does not belong to the request this socket sent, for
        // instance because it comes from a cache.
        const QString expected = calculateAcceptKey(m_key);
        if (expected != accept)
        {
            return QStringLiteral("Accept-Key received from server %1 does not match the client key %2.")
                .arg(accept, expected);
        }
        *ok = true;
        return QString();
    }
    if (m_statusCode == 400)
    {
        // A refusal that lists versions without 13 is a version conflict; with no list, or with 13
        // in it, the cause is unknown.
        const QStringList versions = version.split(QStringLiteral(", "), Qt::SkipEmptyParts);
        if (version.isEmpty() || versions.contains(QStringLiteral("13")))
            return QStringLiteral(
                "IOWebSocket::processHandshake: Unknown error condition encountered. Aborting connection.");
        return QStringLiteral("Handshake: Server requests a version that we don't support: %1.")
            .arg(versions.join(QStringLiteral(", ")));
    }
    return QStringLiteral("IOWebSocket::processHandshake: Unhandled http status code: %1 (%2).")
        .arg(m_statusCode)
        .arg(m_reasonPhrase);
}

// Parses the server's answer in steps that can stop at any line and go on at the next read.
// m_handshakeState, m_responseHeaders and m_lastHeaderIndex carry the progress between calls,
// while pos counts the bytes used up in this call.
void IOWebSocket::processHandshake()
{
    if (m_handshakeState == Finished)
        m_handshakeState = NotStarted;
    // Old fields are dropped only at the start of an answer; a call that resumes keeps those
    // already collected.
    if (m_handshakeState == NotStarted)
    {
        m_responseHeaders.clear();
        m_lastHeaderIndex = -1;
        m_handshakeState = ReadingStatus;
    }

    int pos = 0;
    QString failure;
    bool done = false;
    // Hands out complete lines only, line feed included, and leaves pos alone when the line feed
    // has not arrived yet.
    auto nextLine = [this, &pos](QByteArray* line) {
        const int lf = m_readBuffer.indexOf('\n', pos);
        if (lf < 0)
            return false;
        *line = m_readBuffer.mid(pos, lf + 1 - pos);
        pos = lf + 1;
        return true;
    };

    // The answer of a hostile server must not grow without end: the same line and field limits
    // as for requests apply.
    const auto lineTooLong = [this, &pos]() {
        return m_readBuffer.size() - pos > WebSocketHandshakeRequest::DefaultMaxLineLength;
    };
    const QString tooLong = QStringLiteral("IOWebSocket::processHandshake: Handshake answer line too long.");

    if (m_handshakeState == ReadingStatus)
    {
        QByteArray line;
        if (!nextLine(&line))
        {
            // Nothing has been consumed yet, so the next read starts again at the beginning of the
            // status line.
            if (!lineTooLong())
                return;
            failure = tooLong;
            done = true;
        }
        else
        {
            m_statusLine = line;
            if (parseStatusLine(line))
                m_handshakeState = ReadingHeaders;
            else
            {
                failure = QStringLiteral("Invalid statusline in response: %1.").arg(fromLatin1UpToZero(line));
                done = true;
            }
        }
    }

    while (!done && m_handshakeState == ReadingHeaders)
    {
        QByteArray raw;
        if (!nextLine(&raw))
        {
            if (lineTooLong())
            {
                failure = tooLong;
                done = true;
                break;
            }
            // An open device can still deliver the rest. On a closed one the blank line will never
            // come, so the handshake fails.
            if (m_device && m_device->isOpen())
            {
                // Wait for the rest; a folded line in the next read still finds its field.
                m_readBuffer.remove(0, pos);
                return;
            }
            failure = QStringLiteral("IOWebSocket::processHandshake: Device closed while reading header.");
            done = true;
            break;
        }
        QString line = fromUtf8UpToZero(raw);
        // The line feed is missing when the text was cut at a NUL, and the carriage return when
        // the server ends lines with a bare line feed, so each is removed only if present.
        if (line.endsWith(QLatin1Char('\n')))
            line.chop(1);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty())
        {
            m_handshakeState = CheckingHeaders;
            break;
        }
        // A line that starts with a blank or tab continues the previous field: "a: x" followed by
        // " y" gives the value "x y". Without a previous field there is nothing to extend, and the
        // answer is malformed.
        if (line.startsWith(QLatin1Char(' ')) || line.startsWith(QLatin1Char('\t')))
        {
            if (m_lastHeaderIndex < 0)
            {
                failure = QStringLiteral("Malformed header in response: %1.").arg(line);
                done = true;
                break;
            }
            QString& value = m_responseHeaders[m_lastHeaderIndex].second;
            value += QLatin1Char(' ') + line.trimmed();
            // The joined value is checked too, because many short folded lines could each pass the
            // line limit and still grow without end.
            if (value.size() > WebSocketHandshakeRequest::DefaultMaxLineLength)
            {
                failure = tooLong;
                done = true;
                break;
            }
            continue;
        }
        const int colon = line.indexOf(QLatin1Char(':'));
        // Refuses a line without a colon as well as one with an empty name.
        if (colon < 1)
        {
            failure = QStringLiteral("Malformed header in response: %1.").arg(line);
            done = true;
            break;
        }
        // The name is put in lower case for lastHeaderValue(), since header names do not depend on
        // case.
        m_responseHeaders.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
        m_lastHeaderIndex = m_responseHeaders.size() - 1;
        if (m_responseHeaders.size() > WebSocketHandshakeRequest::DefaultMaxHeaderFields)
        {
            failure = QStringLiteral("IOWebSocket::processHandshake: Too many header fields in the handshake answer.");
            done = true;
            break;
        }
    }

    bool ok = false;
    // Skipped after a parse error, so the first failure text is the one reported.
    if (!done && m_handshakeState == CheckingHeaders)
        failure = checkHeaders(&ok);

    // Only the handshake lines are removed. Frames that arrived right behind the blank line stay
    // in the buffer, and the loop in processData() passes them to the frame processor next.
    m_readBuffer.remove(0, pos);
    // Set before the signal because doWriteFrames() sends nothing in any other state, so a handler
    // of connected() can send its first message directly.
    m_handshakeState = Finished;
    if (ok)
        Q_EMIT connected();
    else
        setErrorString(failure);
}
