/*
 * Feeds arbitrary bytes to the WebSocket frame processor and the opening handshake parser, cut
 * into reads so that split points vary with the input. Both run functions pass their input through
 * readsOf(), which takes the read size from the first byte and slices the rest. A run ends when
 * the reads are used up, the processor reports an error or the handshake gives a final result. The
 * seed functions build inputs in that same layout through withReadSize(), so the two helpers must
 * agree on the leading byte.
 */
#include "websocketfuzzer.h"

#include "web/websocketdataprocessor.h"
#include "web/websockethandshakerequest.h"
#include "web/websockethandshakeresponse.h"
#include "web/websocketprotocol.h"

#include <QDateTime>
#include <QObject>
#include <QTextStream>

namespace WebSocketFuzzer {

namespace {
QList<QByteArray> readsOf(const uint8_t* data, size_t size)
{
    QList<QByteArray> reads;
    if (size == 0)
        return reads;
    // Adding 1 keeps the loop step above zero: 0 gives one-byte reads, 255 gives reads of 256
    // bytes. The last read may be shorter.
    const int readSize = 1 + data[0];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), int(size - 1));
    for (int offset = 0; offset < bytes.size(); offset += readSize)
        reads.append(bytes.mid(offset, readSize));
    return reads;
}

QByteArray withReadSize(quint8 readSize, const QByteArray& bytes)
{
    return QByteArray(1, char(readSize)) + bytes;
}
} // namespace

void runFrames(const uint8_t* data, size_t size)
{
    WebSocketDataProcessor processor;
    processor.setMaxMessageSize(1 << 20);
    bool failed = false;
    QObject::connect(&processor, &WebSocketDataProcessor::errorEncountered, [&failed]() { failed = true; });
    QByteArray buffer;
    for (const QByteArray& read : readsOf(data, size)) {
        buffer.append(read);
        // Like an endpoint: keep consuming while the buffer shrinks; an error closes.
        int before = -1;
        // Starting from -1 runs the processor at least once per read. When a call leaves the size
        // unchanged, the unfinished bytes stay in buffer for the next read.
        while (!failed && !buffer.isEmpty() && buffer.size() != before) {
            before = buffer.size();
            processor.process(&buffer);
        }
        if (failed)
            return;
    }
}

void runHandshake(const uint8_t* data, size_t size)
{
    WebSocketHandshakeRequest request(443, true);
    for (const QByteArray& read : readsOf(data, size)) {
        const WebSocketHandshakeRequest::FeedResult result = request.feed(read);
        if (result == WebSocketHandshakeRequest::FeedResult::NeedMore)
            continue;
        if (result == WebSocketHandshakeRequest::FeedResult::Complete) {
            // The fixed date keeps the clock out of the response, and writing it to a string
            // exercises the formatting too.
            const WebSocketHandshakeResponse response(
                request, QStringLiteral("Veltrane"), true, { WebSocketProtocol::Version13 },
                { QStringLiteral("chat") }, {}, QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC));
            QString text;
            QTextStream stream(&text);
            response.writeToStream(stream);
            request.takeRemainder();
        }
        return;
    }
}

QList<QByteArray> frameSeeds()
{
    const QByteArray hello = QByteArray::fromHex("810548656c6c6f");
    const QByteArray maskedHello = QByteArray::fromHex("818537fa213d7f9f4d5158");
    const QByteArray fragmented = QByteArray::fromHex("010348656c") + QByteArray::fromHex("80026c6f");
    const QByteArray ping = QByteArray::fromHex("890548656c6c6f");
    const QByteArray maskedPong = QByteArray::fromHex("8a8537fa213d7f9f4d5158");
    const QByteArray binary256 = QByteArray::fromHex("827e0100") + QByteArray(256, 'b');
    const QByteArray close = QByteArray::fromHex("880803e8627965627965");
    // A value of 2 means reads of 3 bytes: the fragmented seed is 5 + 4 bytes, so its second read
    // joins the end of one frame to the start of the next.
    return {
        withReadSize(255, hello),
        withReadSize(255, maskedHello),
        withReadSize(2, fragmented),
        withReadSize(255, ping + maskedPong),
        withReadSize(31, binary256 + hello),
        withReadSize(255, fragmented + ping + close),
    };
}

QList<QByteArray> handshakeSeeds()
{
    const QByteArray request(
        "GET /chat?x=1 HTTP/1.1\r\n"
        "Host: server.example.com:8443\r\n"
        "Upgrade: websocket\r\n"
        "Connection: keep-alive, Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
        "Origin: http://example.com\r\n"
        "Sec-WebSocket-Protocol: chat, superchat\r\n"
        "Sec-WebSocket-Version: 13\r\n"
        "\r\n");
    // The request is 251 bytes, so with a value of 7 (reads of 8) the 32nd read holds its last 3
    // bytes and the first 5 of the frame, which is what takeRemainder() is there for.
    return {
        withReadSize(255, request),
        withReadSize(7, request + QByteArray::fromHex("810548656c6c6f")),
        withReadSize(255, QByteArray("GET / HTTP/1.1\r\nHost: a\r\nSec-WebSocket-Version: 8\r\n\r\n")),
    };
}

} // namespace WebSocketFuzzer
