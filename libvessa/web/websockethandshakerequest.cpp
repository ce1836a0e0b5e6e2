/*
 * Turns the text of an HTTP upgrade request into checked fields, read from a text stream or from
 * bytes that arrive in pieces. feed() buffers bytes while scan() looks for the empty line, and the
 * finished block then goes to readHandshake(), so both ways share one parser. That parser splits
 * the request line, collects the header fields in m_headers and derives the URL, versions, key and
 * lists from that map. A failed read leaves the parsed fields empty.
 */
#include "websockethandshakerequest.h"

#include <QTextStream>

#include <algorithm>
#include <functional>

namespace
{

QString lastValue(const QMultiMap<QString, QString>& headers, const QString& name)
{
    // QMultiMap::value() yields the entry inserted last.
    return headers.value(name);
}

// Comma lists of every field of one name, the most recent field first.
QStringList commaListOf(const QMultiMap<QString, QString>& headers, const QString& name)
{
    // Only the order of the fields is reversed, not the order inside one: "a, b" followed by a
    // later field "c" gives c, a, b. A piece of blanks alone stays in the list as an empty entry.
    QStringList result;
    const QStringList fields = headers.values(name);
    for (const QString& field : fields) {
        const QStringList pieces = field.split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString& piece : pieces)
            result.append(piece.trimmed());
    }
    return result;
}

bool isBlankOrTab(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

} // namespace

WebSocketHandshakeRequest::WebSocketHandshakeRequest(int port, bool isSecure)
    : m_port(port)
    , m_secure(isSecure)
{
}

WebSocketHandshakeRequest::~WebSocketHandshakeRequest() = default;

void WebSocketHandshakeRequest::clear()
{
    m_valid = false;
    m_headers.clear();
    m_versions.clear();
    m_key.clear();
    m_origin.clear();
    m_protocols.clear();
    m_extensions.clear();
    m_requestUrl.clear();
}

int WebSocketHandshakeRequest::port() const
{
    return m_requestUrl.port(m_port);
}

QString WebSocketHandshakeRequest::resourceName() const
{
    return m_requestUrl.path(QUrl::FullyDecoded);
}

QString WebSocketHandshakeRequest::host() const
{
    return m_requestUrl.host(QUrl::FullyDecoded);
}

// Goes character by character so that the length limit stops an overlong line early. Only a CR
// ends a line; a lone LF stays in it as an ordinary character. At the end of input, text without a
// CR still counts as a line, but no text at all is a failure, so a header block that stops before
// its empty line is rejected.
WebSocketHandshakeRequest::LineResult WebSocketHandshakeRequest::readLine(QTextStream& stream, int maxLineLength,
                                                                          QString* line) const
{
    line->clear();
    for (;;) {
        if (stream.status() != QTextStream::Ok)
            return LineResult::Failed;
        const QString next = stream.atEnd() ? QString() : stream.read(1);
        if (stream.status() != QTextStream::Ok)
            return LineResult::Failed;
        if (next.isEmpty())
            return line->isEmpty() ? LineResult::Failed : LineResult::Ok;
        const QChar c = next.at(0).unicode() > 0xff ? QChar(0) : next.at(0);
        if (c == QLatin1Char('\r')) {
            // The LF (or whatever follows) belongs to the line ending, not to the next line.
            stream.read(1);
            return LineResult::Ok;
        }
        line->append(c);
        if (line->size() > maxLineLength)
            return LineResult::Failed;
    }
}

bool WebSocketHandshakeRequest::readHeaders(QTextStream& stream, int maxLineLength, int maxHeaderFields)
{
    QString line;
    int lines = 0;
    bool haveField = false;
    QMultiMap<QString, QString>::iterator lastField;
    for (;;) {
        if (readLine(stream, maxLineLength, &line) == LineResult::Failed)
            return false;
        if (line.isEmpty())
            return true;
        ++lines;
        if (isBlankOrTab(line.at(0))) {
            if (!haveField)
                return false;
            // lastField is the entry inserted last, so the value "a" followed by the folded line "
            // b" becomes "a b".
            lastField.value() += QLatin1Char(' ') + line.trimmed();
        } else {
            const int colon = line.indexOf(QLatin1Char(':'));
            // A missing colon gives -1 and an empty name gives 0; both reject the whole request.
            if (colon < 1)
                return false;
            lastField = m_headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
            haveField = true;
        }
        // Continuation lines count too: otherwise an endless folded value would grow unbounded.
        if (lines > maxHeaderFields)
            return false;
    }
}

bool WebSocketHandshakeRequest::buildRequestUrl(const QString& target)
{
    // A target counts as relative when it has no scheme, so the scheme may be filled in only after
    // the Host field has supplied the authority. On a non-secure request, "/chat" with Host
    // "h:8080" gives scheme ws, host h, port 8080 and path /chat. An absolute target keeps its own
    // authority.
    QUrl url = QUrl::fromEncoded(target.toLatin1(), QUrl::TolerantMode);
    if (url.isRelative()) {
        url.setAuthority(lastValue(m_headers, QStringLiteral("host")));
        if (!url.userInfo().isEmpty())
            return false;
    }
    if (url.scheme().isEmpty())
        url.setScheme(m_secure ? QStringLiteral("wss") : QStringLiteral("ws"));
    m_requestUrl = url;
    return true;
}

bool WebSocketHandshakeRequest::readVersions()
{
    const QStringList fields = m_headers.values(QStringLiteral("sec-websocket-version"));
    for (const QString& field : fields) {
        const QStringList pieces = field.split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString& piece : pieces) {
            const QString number = piece.trimmed();
            bool isNumber = false;
            // This parse rejects text that is no unsigned number, such as "-1", "x" or the blank
            // piece in "13, ". A number that is not a known version, such as 99, passes and is
            // stored as VersionUnknown.
            number.toUInt(&isNumber, 10);
            if (!isNumber)
                return false;
            m_versions.append(WebSocketProtocol::versionFromString(number));
        }
    }
    // VersionUnknown is -1 and therefore sorts last: "8, 99, 13" ends as 13, 8, VersionUnknown.
    std::sort(m_versions.begin(), m_versions.end(), std::greater<WebSocketProtocol::Version>());
    return true;
}

void WebSocketHandshakeRequest::readListsAndValues(QStringList* connectionTokens, QString* upgrade)
{
    m_key = lastValue(m_headers, QStringLiteral("sec-websocket-key"));
    *upgrade = lastValue(m_headers, QStringLiteral("upgrade"));
    const QStringList connection =
        lastValue(m_headers, QStringLiteral("connection")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& token : connection)
        connectionTokens->append(token.trimmed());
    m_origin = lastValue(m_headers, QStringLiteral("origin"));
    m_protocols = commaListOf(m_headers, QStringLiteral("sec-websocket-protocol"));
    m_extensions = commaListOf(m_headers, QStringLiteral("sec-websocket-extensions"));
}

void WebSocketHandshakeRequest::readHandshake(QTextStream& stream, int maxLineLength, int maxHeaderFields)
{
    clear();
    if (stream.status() != QTextStream::Ok)
        return;

    QString requestLine;
    if (readLine(stream, maxLineLength, &requestLine) == LineResult::Failed)
        return;
    // Runs of blanks count as one separator, and parts after the third are ignored.
    const QStringList parts = requestLine.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() < 3)
        return;
    const QString& method = parts.at(0);
    const QString& target = parts.at(1);
    // Only the number after "HTTP/" matters; the prefix itself is not compared.
    bool hasHttpVersion = false;
    // Dropping five characters from "HTTP/1.1" leaves "1.1".
    const double httpVersion = parts.at(2).mid(5).toDouble(&hasHttpVersion);
    if (!hasHttpVersion)
        return;

    // readHeaders() must run first, because the other two look up fields it stores. Some results
    // may already be stored when a step fails, hence the clear().
    if (!readHeaders(stream, maxLineLength, maxHeaderFields) || !buildRequestUrl(target) || !readVersions()) {
        clear();
        return;
    }

    QStringList connectionTokens;
    QString upgrade;
    readListsAndValues(&connectionTokens, &upgrade);

    const bool connectionUpgrade = std::any_of(connectionTokens.cbegin(), connectionTokens.cend(),
                                               [](const QString& token) {
                                                   return token.compare(QLatin1String("upgrade"),
                                                                        Qt::CaseInsensitive)
                                                       == 0;
                                               });
    // One matching Connection token is enough, so "keep-alive, Upgrade" passes. The method is
    // compared case-sensitively, the two upgrade values are not, and the key only has to be
    // non-empty here.
    m_valid = !m_requestUrl.host().isEmpty() && !target.isEmpty() && !m_versions.isEmpty() && !m_key.isEmpty()
        && method == QLatin1String("GET") && httpVersion >= 1.1
        && upgrade.toLower() == QLatin1String("websocket") && connectionUpgrade;
    if (!m_valid)
        clear();
}

WebSocketHandshakeRequest::FeedResult WebSocketHandshakeRequest::feed(const QByteArray& bytes, int maxLineLength,
                                                                      int maxHeaderFields)
{
    if (m_feedState == FeedResult::Complete) {
        m_remainder += bytes;
        return m_feedState;
    }
    if (m_feedState == FeedResult::Error)
        return m_feedState;
    // Scanning resumes at the first new byte. The counters are members, so a line, or a CR and the
    // byte after it, may be split between two calls.
    const int from = m_pending.size();
    m_pending += bytes;
    m_feedState = scan(from, maxLineLength, maxHeaderFields);
    return m_feedState;
}

QByteArray WebSocketHandshakeRequest::takeRemainder()
{
    QByteArray result;
    result.swap(m_remainder);
    return result;
}

WebSocketHandshakeRequest::FeedResult WebSocketHandshakeRequest::scan(int from, int maxLineLength,
                                                                      int maxHeaderFields)
{
    // The scan counters need no reset, because feed() stores the Error and does not scan again.
    const auto fail = [this]() {
        clear();
        m_pending.clear();
        return FeedResult::Error;
    };
    for (int i = from; i < m_pending.size(); ++i) {
        if (m_scanDropNext) {
            m_scanDropNext = false;
            if (!m_scanEndAfterDrop)
                continue;
            // The whole block is here: read it with the same rules as a stream would be read.
            QByteArray block = m_pending.left(i + 1);
            // Must be copied before m_pending is emptied. The clear() inside readHandshake()
            // leaves m_remainder alone, so a rejected block has to drop it explicitly below.
            m_remainder = m_pending.mid(i + 1);
            m_pending.clear();
            QTextStream stream(&block, QIODevice::ReadOnly);
            // Latin-1 maps each byte to one character, so readLine() measures a line as the
            // scanner did.
            stream.setCodec("ISO-8859-1");
            readHandshake(stream, maxLineLength, maxHeaderFields);
            if (!m_valid) {
                m_remainder.clear();
                return FeedResult::Error;
            }
            return FeedResult::Complete;
        }
        if (m_pending.at(i) == '\r') {
            // The request line is not a header line, so an empty first line does not end the
            // block.
            const bool isHeaderLine = m_scanLines > 0;
            ++m_scanLines;
            m_scanDropNext = true;
            // The closing empty line is tested first and is not held against the limit. With a
            // limit of 100, the CR of the 101st header line raises m_scanLines to 102, and 102 - 1
            // > 100 fails.
            if (isHeaderLine && m_scanLineLength == 0)
                m_scanEndAfterDrop = true;
            else if (isHeaderLine && m_scanLines - 1 > maxHeaderFields)
                return fail();
            m_scanLineLength = 0;
            continue;
        }
        // With a limit of 8192, byte 8193 of a line fails. The CR and the byte after it are not
        // counted.
        if (++m_scanLineLength > maxLineLength)
            return fail();
    }
    return FeedResult::NeedMore;
}
