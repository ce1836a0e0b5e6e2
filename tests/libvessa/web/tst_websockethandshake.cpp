/*
 * Drives the server side of a WebSocket opening handshake through two entry points and expects
 * them to agree: readHandshake, which takes a complete stream, and feed, which takes bytes as they
 * arrive. The helpers build request bytes by varying one sample request, and a response object
 * built from the parsed request is turned back into bytes and compared literally. Responses are
 * given a fixed time, since an accepting answer carries a Date header that would otherwise change
 * with each run. The data-driven tests cover accepted variants, refused requests and the places
 * where the input may be cut, while the others cover limits, repeated headers and the choice of
 * answer headers.
 */
#include "web/websockethandshakerequest.h"
#include "web/websockethandshakeresponse.h"

#include <QTest>
#include <QTextStream>

using Version = WebSocketProtocol::Version;
using Feed = WebSocketHandshakeRequest::FeedResult;

// Needed so that a CloseCode can be a test data column: addColumn and QFETCH in refusedHandshakes
// store the value in a QVariant.
Q_DECLARE_METATYPE(WebSocketProtocol::CloseCode)

namespace
{

// The request line must stay first, because one row in refusedHandshakes_data drops it with
// mid(1). The five header fields are the base for the field limit rows, so adding one here shifts
// those counts. The key also determines the Sec-WebSocket-Accept value expected in
// fullRequestParsedAndAnswered.
const QByteArrayList sampleLines = {
    "GET /chat HTTP/1.1",
    "Host: example.com",
    "Upgrade: websocket",
    "Connection: Upgrade",
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==",
    "Sec-WebSocket-Version: 13",
};

// The complete answer expected for a refusal when version 13 is the only supported one. With other
// supported versions the version line differs, as responseHeaderChoices shows with "13, 7".
const QByteArray badRequest13 = "HTTP/1.1 400 Bad Request\r\nSec-WebSocket-Version: 13\r\n\r\n";

// Sun, 01 Mar 2026 09:05:07 GMT, given with an offset so that the UTC conversion is exercised.
const QDateTime fixedNow(QDate(2026, 3, 1), QTime(10, 5, 7), Qt::OffsetFromUTC, 3600);

// The final "\r\n\r\n" ends the last line and adds the blank line that closes the header block, so
// callers pass lines without their own ending.
QByteArray joined(const QByteArrayList& lines)
{
    return lines.join("\r\n") + "\r\n\r\n";
}

// The sample request with the line starting with `prefix` replaced by `line` (dropped when
// `line` is empty); when no line starts with `prefix`, `line` is appended as a header.
QByteArray sampleWith(const QByteArray& prefix, const QByteArray& line)
{
    QByteArrayList lines = sampleLines;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).startsWith(prefix)) {
            // An empty line removes the field altogether, which is how the "missing ..." rows are
            // made. Returning right after the change keeps the index valid and limits the change
            // to the first match.
            if (line.isEmpty())
                lines.removeAt(i);
            else
                lines[i] = line;
            return joined(lines);
        }
    }
    // Rows rely on this with prefixes that the sample does not contain, such as "X-" or "Origin".
    // The text may itself hold CRLF, so one call can add several fields.
    lines.append(line);
    return joined(lines);
}

QByteArray fullRequest()
{
    return joined(sampleLines + QByteArrayList{"Origin: http://example.com", "Sec-WebSocket-Protocol: chat, superchat",
                                               "Sec-WebSocket-Extensions: permessage-deflate"});
}

// Every field ends in CRLF, so the result can be fed directly. Callers that pass it through
// sampleWith chop the last two characters, because joined() adds that ending again and a doubled
// one would close the header block early.
QByteArray fieldLines(int count)
{
    QByteArray result;
    for (int i = 0; i < count; ++i)
        result += "X-Filler-" + QByteArray::number(i) + ": x\r\n";
    return result;
}

// The bytes are taken by value because QTextStream needs a pointer to a modifiable array. The
// default limits equal those that feed() is expected to apply by itself, so both ways of reading
// can be held to the same verdict.
void readFrom(WebSocketHandshakeRequest* request, QByteArray bytes, int maxLine = 8192, int maxFields = 100)
{
    QTextStream stream(&bytes, QIODevice::ReadOnly);
    // ISO-8859-1 maps each byte to exactly one character, so no byte is merged or rejected by
    // decoding and line lengths in characters equal those in bytes.
    stream.setCodec("ISO-8859-1");
    request->readHandshake(stream, maxLine, maxFields);
}

QByteArray bytesOf(const WebSocketHandshakeResponse& response)
{
    QByteArray out;
    {
        // The stream buffers what is written and flushes in its destructor. The inner scope ends
        // its life before out is returned; without it the returned array could still lack the
        // text.
        QTextStream stream(&out, QIODevice::WriteOnly);
        stream.setCodec("ISO-8859-1");
        stream << response;
    }
    return out;
}

// Answers with the origin allowed, no extensions and the fixed time, so two equal requests give
// byte-identical answers that can be compared directly.
QByteArray answer(const WebSocketHandshakeRequest& request, const QString& serverName = QString(),
                  const QList<Version>& versions = {WebSocketProtocol::Version13},
                  const QStringList& protocols = {})
{
    return bytesOf(WebSocketHandshakeResponse(request, serverName, true, versions, protocols, {}, fixedNow));
}

// Lets a test name versions by number, including -1, the value expected for a version number that
// is not recognised.
QList<Version> versionList(std::initializer_list<int> values)
{
    QList<Version> result;
    for (int value : values)
        result.append(static_cast<Version>(value));
    return result;
}

} // namespace

// Qt Test runs the private slots in the order of declaration, and a slot ending in _data supplies
// the rows for the slot of the same name without that ending.
class TestWebSocketHandshake : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fullRequestParsedAndAnswered();
    void piecesGiveTheSameResult_data();
    void piecesGiveTheSameResult();
    void limitsFailWhileBytesArrive();
    void validVariants_data();
    void validVariants();
    void refusedHandshakes_data();
    void refusedHandshakes();
    void fieldLists();
    void responseHeaderChoices();
    void forbiddenAndNewlineAnswers();
};

void TestWebSocketHandshake::fullRequestParsedAndAnswered()
{
    WebSocketHandshakeRequest request(80, false);
    readFrom(&request, fullRequest());

    QVERIFY(request.isValid());
    QVERIFY(!request.isSecure());
    QCOMPARE(request.requestUrl(), QUrl(QStringLiteral("ws://example.com/chat")));
    QCOMPARE(request.host(), QStringLiteral("example.com"));
    QCOMPARE(request.resourceName(), QStringLiteral("/chat"));
    QCOMPARE(request.port(), 80);
    QCOMPARE(request.versions(), versionList({13}));
    QCOMPARE(request.key(), QStringLiteral("dGhlIHNhbXBsZSBub25jZQ=="));
    QCOMPARE(request.origin(), QStringLiteral("http://example.com"));
    QCOMPARE(request.protocols(), (QStringList{QStringLiteral("chat"), QStringLiteral("superchat")}));
    QCOMPARE(request.extensions(), QStringList{QStringLiteral("permessage-deflate")});
    // Five fields from the sample plus the three added by fullRequest(); the request line does not
    // count as a field.
    QCOMPARE(request.headers().size(), 8);
    // The field was sent as "Connection" but is looked up in lower case: names are stored lowered,
    // and a lookup has to use that form.
    QCOMPARE(request.headers().value(QStringLiteral("connection")), QStringLiteral("Upgrade"));

    // The client offers chat and superchat, and the server supports chat alone, so chat is
    // accepted. The following empty list means no extensions are supported, hence
    // permessage-deflate is not taken up and no extension line appears in the answer.
    const WebSocketHandshakeResponse response(request, QString(), true, {WebSocketProtocol::Version13},
                                              {QStringLiteral("chat")}, {}, fixedNow);
    QVERIFY(response.isValid());
    QVERIFY(response.canUpgrade());
    QCOMPARE(response.acceptedProtocol(), QStringLiteral("chat"));
    QCOMPARE(response.acceptedExtension(), QString());
    QCOMPARE(response.acceptedVersion(), WebSocketProtocol::Version13);
    QCOMPARE(response.error(), WebSocketProtocol::CloseCodeNormal);
    // RFC 6455 section 1.3: the sample nonce answers s3pPLMBiTxaQ9kYGzzhZRbK+xOo=.
    QCOMPARE(bytesOf(response), QByteArray("HTTP/1.1 101 Switching Protocols\r\n"
                                           "Upgrade: websocket\r\n"
                                           "Connection: Upgrade\r\n"
                                           "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"
                                           "Sec-WebSocket-Protocol: chat\r\n"
                                           "Access-Control-Allow-Credentials: false\r\n"
                                           "Access-Control-Allow-Methods: GET\r\n"
                                           "Access-Control-Allow-Headers: content-type\r\n"
                                           "Access-Control-Allow-Origin: http://example.com\r\n"
                                           "Date: Sun, 01 Mar 2026 09:05:07 GMT\r\n"
                                           "\r\n"));
}

// The cuts are offsets into the request followed by the trailing bytes. They must ascend, since
// each piece runs from the previous cut to the next.
void TestWebSocketHandshake::piecesGiveTheSameResult_data()
{
    QTest::addColumn<QList<int>>("cuts");
    QTest::addColumn<QByteArray>("trailing");

    const int size = fullRequest().size();
    QList<int> everyByte;
    for (int i = 1; i < size; ++i)
        everyByte.append(i);
    // The request line has 18 characters, so its CR is at index 18 and the cut is at 19: the first
    // piece ends with the CR and the next begins with the LF.
    const int afterRequestLineCr = fullRequest().indexOf('\r') + 1;

    QTest::newRow("at once") << QList<int>{} << QByteArray();
    QTest::newRow("one byte at a time") << everyByte << QByteArray();
    // The request ends in CR LF CR LF. Cutting at size - 3 and size - 1 gives a piece ending in
    // the first CR, then LF CR, then the final LF alone, so the parser has to remember a partial
    // line ending across two calls.
    QTest::newRow("inside the blank line") << QList<int>{size - 3, size - 1} << QByteArray();
    QTest::newRow("between CR and LF of the request line") << QList<int>{afterRequestLineCr} << QByteArray();
    QTest::newRow("frame bytes follow at once") << QList<int>{} << QByteArray("\x81\x05hello");
    // The pieces are everything up to the last CR, then the final LF with the first two trailing
    // bytes, then "hello". Completion therefore happens in the middle of a piece, and a later
    // piece only extends the remainder.
    QTest::newRow("frame bytes follow the last LF piecewise") << QList<int>{size - 1, size + 2}
                                                              << QByteArray("\x81\x05hello");
}

void TestWebSocketHandshake::piecesGiveTheSameResult()
{
    QFETCH(QList<int>, cuts);
    QFETCH(QByteArray, trailing);

    // The request read in one go from a stream is the reference for everything that the fed one
    // must reproduce.
    WebSocketHandshakeRequest whole(80, false);
    readFrom(&whole, fullRequest());
    const QByteArray wholeAnswer = answer(whole);

    const QByteArray bytes = fullRequest() + trailing;
    WebSocketHandshakeRequest pieces(80, false);
    int start = 0;
    for (int cut : cuts) {
        const Feed result = pieces.feed(bytes.mid(start, cut - start));
        // A cut below the request size leaves at least the last LF outstanding, so more input is
        // needed. At size or beyond, the handshake is already complete and must stay so while
        // frame bytes come in.
        QCOMPARE(result, cut < fullRequest().size() ? Feed::NeedMore : Feed::Complete);
        start = cut;
    }
    QCOMPARE(pieces.feed(bytes.mid(start)), Feed::Complete);

    QVERIFY(pieces.isValid());
    QCOMPARE(pieces.headers(), whole.headers());
    QCOMPARE(pieces.requestUrl(), whole.requestUrl());
    QCOMPARE(pieces.protocols(), whole.protocols());
    QCOMPARE(pieces.versions(), whole.versions());
    QCOMPARE(answer(pieces), wholeAnswer);
    // Bytes after the handshake are the first frames and must not be lost.
    QCOMPARE(pieces.takeRemainder(), trailing);
    // A completed request still accepts bytes and adds them to the remainder. Taking the remainder
    // empties it, which is why the second take gives "more" without the earlier trailing bytes.
    QCOMPARE(pieces.feed("more"), Feed::Complete);
    QCOMPARE(pieces.takeRemainder(), QByteArray("more"));
}

void TestWebSocketHandshake::limitsFailWhileBytesArrive()
{
    // No blank line ever comes; the limits alone must end the wait.
    WebSocketHandshakeRequest longLine(80, false);
    // Exactly 8192 characters without a line end are still allowed and the next one fails. The
    // error is final: the blank line fed afterwards does not revive the request.
    QCOMPARE(longLine.feed(QByteArray(8192, 'a')), Feed::NeedMore);
    QCOMPARE(longLine.feed("a"), Feed::Error);
    QCOMPARE(longLine.feed("\r\n\r\n"), Feed::Error);
    QVERIFY(!longLine.isValid());

    WebSocketHandshakeRequest manyFields(80, false);
    QCOMPARE(manyFields.feed("GET /chat HTTP/1.1\r\n" + fieldLines(100)), Feed::NeedMore);
    // The first 100 fields fill the limit. The 101st must fail although its LF has not arrived, so
    // a peer cannot hold the request open by leaving that line unfinished.
    QCOMPARE(manyFields.feed("X-One-Too-Many: x\r"), Feed::Error);

    WebSocketHandshakeRequest folded(80, false);
    QCOMPARE(folded.feed("GET /chat HTTP/1.1\r\nX-Test: one\r\n"), Feed::NeedMore);
    Feed result = Feed::NeedMore;
    // Continuation lines extend one field, X-Test, yet must count towards the limit, or a single
    // value could grow without end. The bound of 200 only keeps the loop finite if no error comes.
    for (int i = 0; i < 200 && result == Feed::NeedMore; ++i)
        result = folded.feed(" more\r\n");
    QCOMPARE(result, Feed::Error);
}

void TestWebSocketHandshake::validVariants_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QList<Version>>("versions");

    const QString exampleCom = QStringLiteral("example.com");
    const QList<Version> v13 = versionList({13});
    QTest::newRow("Connection: keep-alive, Upgrade")
        << sampleWith("Connection", "Connection: keep-alive, Upgrade") << exampleCom << v13;
    QTest::newRow("Upgrade: WebSocket") << sampleWith("Upgrade", "Upgrade: WebSocket") << exampleCom << v13;
    QTest::newRow("header names in any case")
        << joined({"GET /chat HTTP/1.1", "hOsT: example.com", "UPGRADE: websocket", "connection: upgrade",
                   "sec-websocket-KEY: k", "SEC-WEBSOCKET-VERSION: 13"})
        << exampleCom << v13;
    QTest::newRow("HTTP/2") << sampleWith("GET", "GET /chat HTTP/2") << exampleCom << v13;
    // The Host line is dropped and the target made absolute, so the host has to come from the
    // target: example.org instead of example.com.
    QTest::newRow("absolute target without Host")
        << sampleWith("Host", "").replace("GET /chat", "GET ws://example.org/x") << QStringLiteral("example.org")
        << v13;
    QTest::newRow("versions 13, 8") << sampleWith("Sec-WebSocket-Version", "Sec-WebSocket-Version: 13, 8")
                                    << exampleCom << versionList({13, 8});
    // An unrecognised version does not make the request invalid; it is kept as -1. Refusing it is
    // left to the response, as the row of the same name in refusedHandshakes_data checks.
    QTest::newRow("unknown version 99") << sampleWith("Sec-WebSocket-Version", "Sec-WebSocket-Version: 99")
                                        << exampleCom << versionList({-1});
    // "X-Long: " takes 8 characters, so 8184 times 'a' fills the line to exactly 8192, the longest
    // accepted. The counterpart with 8193 is in refusedHandshakes_data.
    QTest::newRow("line of 8192 characters")
        << sampleWith("X-Long", "X-Long: " + QByteArray(8192 - 8, 'a')) << exampleCom << v13;
    // Five sample fields plus 95 fillers make exactly 100. With 96 fillers the total is 101, which
    // the matching refused row expects to fail.
    QTest::newRow("100 header fields") << sampleWith("X-", fieldLines(95).chopped(2)) << exampleCom << v13;
}

void TestWebSocketHandshake::validVariants()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, host);
    QFETCH(QList<Version>, versions);

    WebSocketHandshakeRequest request(80, false);
    readFrom(&request, bytes);
    QVERIFY(request.isValid());
    QCOMPARE(request.host(), host);
    QCOMPARE(request.versions(), versions);

    WebSocketHandshakeRequest fed(80, false);
    QCOMPARE(fed.feed(bytes), Feed::Complete);
    QCOMPARE(fed.headers(), request.headers());
}

void TestWebSocketHandshake::refusedHandshakes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("requestValid");
    QTest::addColumn<WebSocketProtocol::CloseCode>("error");
    QTest::addColumn<QString>("errorString");

    // For requests that fail in parsing. They share one error code and text whatever the cause, so
    // a row needs only its name and bytes.
    const auto invalid = [](const char* tag, const QByteArray& bytes) {
        QTest::newRow(tag) << bytes << false << WebSocketProtocol::CloseCodeProtocolError
                           << QStringLiteral("Bad handshake request received.");
    };
    invalid("method POST", sampleWith("GET", "POST /chat HTTP/1.1"));
    invalid("method get", sampleWith("GET", "get /chat HTTP/1.1"));
    invalid("HTTP/1.0", sampleWith("GET", "GET /chat HTTP/1.0"));
    invalid("HTTP version not a number", sampleWith("GET", "GET /chat HTTP/x"));
    invalid("request line of two pieces", sampleWith("GET", "GET /chat"));
    invalid("missing Host", sampleWith("Host", ""));
    invalid("Host with user information", sampleWith("Host", "Host: user@example.com"));
    invalid("missing Upgrade", sampleWith("Upgrade", ""));
    invalid("Upgrade: h2c", sampleWith("Upgrade", "Upgrade: h2c"));
    invalid("missing Connection", sampleWith("Connection", ""));
    invalid("Connection: close", sampleWith("Connection", "Connection: close"));
    invalid("missing key", sampleWith("Sec-WebSocket-Key", ""));
    invalid("empty key", sampleWith("Sec-WebSocket-Key", "Sec-WebSocket-Key: "));
    invalid("missing version", sampleWith("Sec-WebSocket-Version", ""));
    invalid("version 13a", sampleWith("Sec-WebSocket-Version", "Sec-WebSocket-Version: 13a"));
    invalid("header without colon", sampleWith("X-", "X-Broken"));
    invalid("header beginning with colon", sampleWith("X-", ": value"));
    // Puts a folded line directly after the request line, where there is no field yet that it
    // could continue.
    invalid("continuation before any field", joined(QByteArrayList{"GET /chat HTTP/1.1", " more"} + sampleLines.mid(1)));
    invalid("line of 8193 characters", sampleWith("X-Long", "X-Long: " + QByteArray(8193 - 8, 'a')));
    invalid("101 header fields", sampleWith("X-", fieldLines(96).chopped(2)));
    // Five sample fields, the X-Test line and 95 continuations make 101 lines, one above the
    // limit, although only six fields have names.
    invalid("folded value over the field limit",
            sampleWith("X-Test", "X-Test: one\r\n" + QByteArray(" more\r\n").repeated(95).chopped(2)));
    // Chopping two characters removes the blank line but keeps the end of the last header. A
    // stream that stops there is invalid, whereas feed() can only report that it needs more.
    invalid("no blank line at the end", joined(sampleLines).chopped(2));

    const QString unsupported = QStringLiteral("Unsupported version requested.");
    // From here on the requests themselves are valid, and it is the response that refuses them.
    QTest::newRow("version 8 only") << sampleWith("Sec-WebSocket-Version", "Sec-WebSocket-Version: 8") << true
                                    << WebSocketProtocol::CloseCodeProtocolError << unsupported;
    QTest::newRow("unknown version 99") << sampleWith("Sec-WebSocket-Version", "Sec-WebSocket-Version: 99") << true
                                        << WebSocketProtocol::CloseCodeProtocolError << unsupported;
    // A bare LF stays inside a header line; echoed into the answer it would split the headers.
    QTest::newRow("bare LF in the origin") << sampleWith("Origin", "Origin: http://a\nSet-Cookie: x=1") << true
                                           << WebSocketProtocol::CloseCodeAbnormalDisconnection
                                           << QStringLiteral(
                                                  "One of the headers contains a newline. Possible attack detected.");
}

void TestWebSocketHandshake::refusedHandshakes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, requestValid);
    QFETCH(WebSocketProtocol::CloseCode, error);
    QFETCH(QString, errorString);

    WebSocketHandshakeRequest request(80, false);
    readFrom(&request, bytes);
    QCOMPARE(request.isValid(), requestValid);
    if (!requestValid) {
        // A failed parse must not leave partial results behind: neither headers nor a URL may be
        // visible.
        QVERIFY(request.headers().isEmpty());
        QCOMPARE(request.requestUrl(), QUrl());
    }

    const WebSocketHandshakeResponse response(request, QString(), true, {WebSocketProtocol::Version13}, {}, {},
                                              fixedNow);
    QVERIFY(!response.canUpgrade());
    QCOMPARE(response.error(), error);
    QCOMPARE(response.errorString(), errorString);
    QCOMPARE(response.acceptedVersion(), WebSocketProtocol::VersionUnknown);
    // Whatever the reason for refusal in these rows, the answer is the same fixed text. Nothing
    // from the request is echoed, which matters most for the origin holding a newline.
    QCOMPARE(bytesOf(response), badRequest13);

    // Whatever way the bytes arrive, the verdict on the request is the same.
    WebSocketHandshakeRequest fed(80, false);
    Feed result = Feed::NeedMore;
    // Feeding stops at the first verdict, because an error such as an overlong line can come well
    // before the last byte.
    for (int i = 0; i < bytes.size() && result == Feed::NeedMore; ++i)
        result = fed.feed(bytes.mid(i, 1));
    const Feed expected = requestValid ? Feed::Complete : Feed::Error;
    // This row ends without a blank line, and feed() has no means of knowing that no more bytes
    // will come, so waiting is the right result. The request still counts as not valid in the
    // check below.
    if (QByteArray(QTest::currentDataTag()) == "no blank line at the end")
        QCOMPARE(result, Feed::NeedMore);
    else
        QCOMPARE(result, expected);
    QCOMPARE(fed.isValid(), requestValid);
}

void TestWebSocketHandshake::fieldLists()
{
    WebSocketHandshakeRequest request(80, true);
    // Combines repeated fields, a folded value, surrounding spaces, a query and an explicit port.
    // The constructor's port 80 and secure flag are what apply when the request itself says
    // nothing.
    readFrom(&request, joined({"GET /chat?room=1 HTTP/1.1", "Host: example.com:8443", "Upgrade: websocket",
                               "Connection: Upgrade", "Sec-WebSocket-Key: k", "Sec-WebSocket-Version: 13",
                               "Sec-WebSocket-Protocol: a, b", "Sec-WebSocket-Protocol: c", "X-Test: one",
                               " more", "Origin:  http://first ", "Origin: http://second"}));
    QVERIFY(request.isValid());
    // Values of a later field come before those of an earlier one, while the order inside one
    // field is kept: "a, b" followed by "c" gives c, a, b. The same rule makes the second Origin
    // the one that origin() returns.
    QCOMPARE(request.protocols(),
             (QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}));
    // The folded line is joined to the value with a single space, without its line break.
    QCOMPARE(request.headers().value(QStringLiteral("x-test")), QStringLiteral("one more"));
    QCOMPARE(request.headers().values(QStringLiteral("origin")),
             (QStringList{QStringLiteral("http://second"), QStringLiteral("http://first")}));
    QCOMPARE(request.origin(), QStringLiteral("http://second"));
    // The resource name leaves out the query, so "?room=1" is not part of it.
    QCOMPARE(request.resourceName(), QStringLiteral("/chat"));
    QCOMPARE(request.requestUrl().scheme(), QStringLiteral("wss"));
    QCOMPARE(request.port(), 8443);

    // Clearing drops what was parsed but keeps what the constructor was given: the request is
    // still secure, and the port goes from 8443 back to 80.
    request.clear();
    QVERIFY(!request.isValid());
    QVERIFY(request.headers().isEmpty());
    QVERIFY(request.isSecure());
    QCOMPARE(request.port(), 80);
}

void TestWebSocketHandshake::responseHeaderChoices()
{
    WebSocketHandshakeRequest request(80, false);
    // The replacement text holds three fields separated by CRLF, so one call sets the version and
    // adds an origin and protocols. The spaces around the origin must be gone when it appears in
    // the answer.
    readFrom(&request, sampleWith("Sec-WebSocket-Version",
                                  "Sec-WebSocket-Version: 8\r\nOrigin:   http://spaced  \r\n"
                                  "Sec-WebSocket-Protocol: one, two"));
    QVERIFY(request.isValid());

    // Version 8 is acceptable once it is supported; the server speaks RFC 6455 framing either way.
    const WebSocketHandshakeResponse both(request, QStringLiteral("Veltrane"), true,
                                          {WebSocketProtocol::Version13, WebSocketProtocol::Version8}, {}, {},
                                          fixedNow);
    QVERIFY(both.canUpgrade());
    // The client asked for 8 alone, yet the version reported as accepted is 13.
    QCOMPARE(both.acceptedVersion(), WebSocketProtocol::Version13);
    // The server supports no protocols here, so neither "one" nor "two" is chosen, and the answer
    // must omit the protocol header instead of sending it empty.
    QCOMPARE(both.acceptedProtocol(), QString());
    const QByteArray text = bytesOf(both);
    QVERIFY(!text.contains("Sec-WebSocket-Protocol"));
    QVERIFY(text.contains("\r\nServer: Veltrane\r\nAccess-Control-Allow-Credentials: false\r\n"));
    QVERIFY(text.contains("\r\nAccess-Control-Allow-Origin: http://spaced\r\n"));
    QVERIFY(text.endsWith("\r\n\r\n"));

    // The same request is refused once 8 is missing from the supported versions, so acceptance
    // above depended on that list and not on the request.
    const WebSocketHandshakeResponse only13(request, QString(), true, {WebSocketProtocol::Version13}, {}, {},
                                            fixedNow);
    QVERIFY(!only13.canUpgrade());
    const WebSocketHandshakeResponse listed(request, QString(), true,
                                            {WebSocketProtocol::Version13, WebSocketProtocol::Version7}, {}, {},
                                            fixedNow);
    // A refusal tells the client which versions it could use instead, here both supported ones
    // joined by a comma and a space.
    QCOMPARE(bytesOf(listed), QByteArray("HTTP/1.1 400 Bad Request\r\nSec-WebSocket-Version: 13, 7\r\n\r\n"));

    // Without an Origin field there is nothing to echo, so the answer allows any origin with "*".
    WebSocketHandshakeRequest noOrigin(80, false);
    readFrom(&noOrigin, joined(sampleLines));
    QVERIFY(answer(noOrigin).contains("\r\nAccess-Control-Allow-Origin: *\r\n"));
}

void TestWebSocketHandshake::forbiddenAndNewlineAnswers()
{
    WebSocketHandshakeRequest request(80, false);
    readFrom(&request, fullRequest());

    // The third argument says whether the origin is allowed. False gives a response that is valid
    // in itself but does not upgrade, with a bare 403 that lists no versions, unlike the 400
    // answers.
    const WebSocketHandshakeResponse forbidden(request, QString(), false, {WebSocketProtocol::Version13}, {}, {},
                                               fixedNow);
    QVERIFY(forbidden.isValid());
    QVERIFY(!forbidden.canUpgrade());
    QCOMPARE(forbidden.error(), WebSocketProtocol::CloseCodePolicyViolated);
    QCOMPARE(forbidden.errorString(), QStringLiteral("Access forbidden."));
    QCOMPARE(bytesOf(forbidden), QByteArray("HTTP/1.1 403 Access Forbidden\r\n\r\n"));

    // The server name is written into the answer, so its line break would start a header of its
    // own. The response must refuse as it does for a newline in the origin, and the name must not
    // appear in the bytes sent.
    const WebSocketHandshakeResponse splitName(request, QStringLiteral("srv\r\nX-Evil: 1"), true,
                                               {WebSocketProtocol::Version13}, {}, {}, fixedNow);
    QVERIFY(!splitName.canUpgrade());
    QCOMPARE(splitName.error(), WebSocketProtocol::CloseCodeAbnormalDisconnection);
    QCOMPARE(bytesOf(splitName), badRequest13);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included after
// it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestWebSocketHandshake)
#include "tst_websockethandshake.moc"
