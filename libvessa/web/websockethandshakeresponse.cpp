/*
 * Builds the complete header text that answers a parsed handshake request and records what was
 * agreed or why it was refused. The constructor does all the work through getHandshakeResponse(),
 * which tests origin, request validity, version and line breaks in that order and returns at the
 * first failure. The accepted values are stored only after every test has passed, so a refusal
 * leaves them at their defaults. writeToStream() and the stream operator merely output the stored
 * text.
 */
#include "websockethandshakeresponse.h"

#include "websockethandshakerequest.h"

#include <QCryptographicHash>
#include <QLocale>
#include <QTextStream>

#include <algorithm>
#include <functional>

namespace
{

const QLatin1String crlf("\r\n");

// First entry of the client's list that the server supports, so the client's preference wins.
QString firstCommon(const QStringList& requested, const QStringList& supported)
{
    // Entries are compared whole and case-sensitively, so an extension sent with parameters
    // matches only a supported entry with the same parameters. For the request "b, a" and the
    // supported list "a, b" the result is b. Without a match the result is empty, and the caller
    // leaves the header line out.
    for (const QString& entry : requested) {
        if (supported.contains(entry))
            return entry;
    }
    return QString();
}

bool hasLineBreak(const QString& value)
{
    // A bare CR or LF is refused as well: a lone LF can reach us inside a header line, and many
    // clients end a response header line at it.
    return value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n'));
}

QString badRequest(const QList<WebSocketProtocol::Version>& supportedVersions)
{
    // The versions 13 and 8 give "Sec-WebSocket-Version: 13, 8", which tells the client what it
    // may retry with. The first of the two final line ends closes that header, the second ends the
    // block.
    QStringList numbers;
    for (WebSocketProtocol::Version version : supportedVersions)
        numbers.append(QString::number(version));
    return QStringLiteral("HTTP/1.1 400 Bad Request") + crlf + QStringLiteral("Sec-WebSocket-Version: ")
        + numbers.join(QStringLiteral(", ")) + crlf + crlf;
}

} // namespace

WebSocketHandshakeResponse::WebSocketHandshakeResponse(const WebSocketHandshakeRequest& request,
                                                       const QString& serverName, bool isOriginAllowed,
                                                       const QList<WebSocketProtocol::Version>& supportedVersions,
                                                       const QStringList& supportedProtocols,
                                                       const QStringList& supportedExtensions, const QDateTime& now)
{
    // The request is used only during this call. m_valid says that an answer exists, which is true
    // for refusals too; canUpgrade() tells whether the connection may go on.
    m_response = getHandshakeResponse(request, serverName, isOriginAllowed, supportedVersions, supportedProtocols,
                                      supportedExtensions, now);
    m_valid = true;
}

WebSocketHandshakeResponse::~WebSocketHandshakeResponse() = default;

QTextStream& WebSocketHandshakeResponse::writeToStream(QTextStream& stream) const
{
    // The round trip through Latin-1 keeps characters outside that set, for example from the
    // server name, from reaching the stream unchanged, whatever codec the stream has.
    stream << QString::fromLatin1(m_response.toLatin1());
    return stream;
}

QString WebSocketHandshakeResponse::calculateAcceptKey(const QString& key) const
{
    // RFC 6455 fixes this GUID, and the client computes the same value to compare, so neither the
    // text nor the order may change. The key is hashed as received, without Base64 decoding; the
    // 20-byte digest becomes 28 characters.
    const QString keyWithGuid = key + QStringLiteral("258EAFA5-E914-47DA-95CA-C5AB0DC85B11");
    return QString::fromLatin1(
        QCryptographicHash::hash(keyWithGuid.toLatin1(), QCryptographicHash::Sha1).toBase64());
}

void WebSocketHandshakeResponse::refuse(WebSocketProtocol::CloseCode code, const QString& text)
{
    m_error = code;
    m_errorString = text;
}

QString WebSocketHandshakeResponse::getHandshakeResponse(const WebSocketHandshakeRequest& request,
                                                         const QString& serverName, bool isOriginAllowed,
                                                         const QList<WebSocketProtocol::Version>& supportedVersions,
                                                         const QStringList& supportedProtocols,
                                                         const QStringList& supportedExtensions,
                                                         const QDateTime& now)
{
    m_canUpgrade = false;
    // Tested before the request itself, so a forbidden origin gets 403 even when the request is
    // also invalid.
    if (!isOriginAllowed) {
        refuse(WebSocketProtocol::CloseCodePolicyViolated, tr("Access forbidden."));
        return QStringLiteral("HTTP/1.1 403 Access Forbidden") + crlf + crlf;
    }
    if (!request.isValid()) {
        refuse(WebSocketProtocol::CloseCodeProtocolError, tr("Bad handshake request received."));
        return badRequest(supportedVersions);
    }

    const QString acceptKey = calculateAcceptKey(request.key());
    const QString protocol = firstCommon(request.protocols(), supportedProtocols);
    const QString extension = firstCommon(request.extensions(), supportedExtensions);
    QList<WebSocketProtocol::Version> matchingVersions;
    for (WebSocketProtocol::Version version : request.versions()) {
        // Keeps the versions both sides know, each once: a request for 13, 8, 8 against a server
        // with 13 and 7 leaves 13. An empty result means there is no common version.
        if (supportedVersions.contains(version) && !matchingVersions.contains(version))
            matchingVersions.append(version);
    }
    std::sort(matchingVersions.begin(), matchingVersions.end(), std::greater<WebSocketProtocol::Version>());

    const QString origin = request.origin().trimmed();
    if (matchingVersions.isEmpty()) {
        refuse(WebSocketProtocol::CloseCodeProtocolError, tr("Unsupported version requested."));
        return badRequest(supportedVersions);
    }
    // Both values are copied into header lines below, where a line break would start a new header
    // or end the block early.
    if (hasLineBreak(origin) || hasLineBreak(serverName)) {
        refuse(WebSocketProtocol::CloseCodeAbnormalDisconnection,
               tr("One of the headers contains a newline. Possible attack detected."));
        return badRequest(supportedVersions);
    }

    QString response = QStringLiteral("HTTP/1.1 101 Switching Protocols") + crlf
        + QStringLiteral("Upgrade: websocket") + crlf + QStringLiteral("Connection: Upgrade") + crlf
        + QStringLiteral("Sec-WebSocket-Accept: ") + acceptKey + crlf;
    if (!protocol.isEmpty())
        response += QStringLiteral("Sec-WebSocket-Protocol: ") + protocol + crlf;
    if (!extension.isEmpty())
        response += QStringLiteral("Sec-WebSocket-Extensions: ") + extension + crlf;
    if (!serverName.isEmpty())
        response += QStringLiteral("Server: ") + serverName + crlf;
    // The format below prints a literal GMT, so the time has to be converted to UTC first. The C
    // locale keeps day and month names English on every system.
    const QDateTime date = (now.isValid() ? now : QDateTime::currentDateTimeUtc()).toUTC();
    response += QStringLiteral("Access-Control-Allow-Credentials: false") + crlf
        + QStringLiteral("Access-Control-Allow-Methods: GET") + crlf
        + QStringLiteral("Access-Control-Allow-Headers: content-type") + crlf
        + QStringLiteral("Access-Control-Allow-Origin: ") + (origin.isEmpty() ? QStringLiteral("*") : origin) + crlf
        + QStringLiteral("Date: ") + QLocale::c().toString(date, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
        + crlf + crlf;

    m_acceptedProtocol = protocol;
    m_acceptedExtension = extension;
    m_acceptedVersion = WebSocketProtocol::VersionLatest;
    m_canUpgrade = true;
    return response;
}

QTextStream& operator<<(QTextStream& stream, const WebSocketHandshakeResponse& response)
{
    return response.writeToStream(stream);
}
