#pragma once

#include "vessa_export.h"
#include "websocketprotocol.h"

#include <QByteArray>
#include <QList>
#include <QMultiMap>
#include <QString>
#include <QStringList>
#include <QUrl>

class QTextStream;

// The opening handshake a WebSocket client sends (RFC 6455 section 4.2.1): request line and
// header fields up to the empty line. Knows nothing of sockets: it reads from a text stream
// (readHandshake) or from bytes handed over piece by piece (feed). One object per request;
// every failed read leaves it cleared and invalid. Not copyable; used by one thread.
class VESSA_EXPORT WebSocketHandshakeRequest
{
public:
    // Limits of the server's reader: a line may hold this many characters (inclusive), and the
    // header block this many lines (inclusive). A folded continuation line counts as a line, so
    // the two limits together bound the memory one request can take.
    static constexpr int DefaultMaxLineLength = 8192;
    static constexpr int DefaultMaxHeaderFields = 100;

    enum class FeedResult
    {
        NeedMore, // the empty line that ends the handshake has not arrived yet
        Complete, // the handshake has been read and is valid
        Error     // a limit was passed or the handshake is invalid; the request is cleared
    };

    WebSocketHandshakeRequest(int port, bool isSecure);
    virtual ~WebSocketHandshakeRequest();

    // Forgets everything read; the port and the secure flag stay. Bytes buffered by feed() stay.
    void clear();

    // Reads one request from the stream, stopping where the header block ends (or where it
    // was found invalid). maxLineLength is in characters, maxHeaderFields in header lines,
    // both inclusive. Each character is narrowed to Latin-1 (others become U+0000).
    void readHandshake(QTextStream& stream, int maxLineLength, int maxHeaderFields);

    // Incremental form for a device that delivers the handshake in several reads. Bytes are
    // buffered until the empty line; the block is then read exactly like readHandshake reads
    // it, with the bytes taken as Latin-1. A line or header count over the limits fails as
    // soon as it is passed, without waiting for the rest. Once Complete or Error, the result
    // sticks; after Complete, bytes that followed the handshake (and any fed later) are kept
    // for takeRemainder(). A request that arrives in pieces gives the same result as one that
    // arrives at once.
    FeedResult feed(const QByteArray& bytes, int maxLineLength = DefaultMaxLineLength,
                    int maxHeaderFields = DefaultMaxHeaderFields);
    // Bytes received after the handshake's empty line (e.g. the first frames); empties the store.
    QByteArray takeRemainder();

    bool isValid() const { return m_valid; }
    bool isSecure() const { return m_secure; }
    // Keyed by the lower-cased field name; per name the most recently read entry comes first.
    QMultiMap<QString, QString> headers() const { return m_headers; }
    // Descending; versions that are not known are VersionUnknown.
    QList<WebSocketProtocol::Version> versions() const { return m_versions; }
    QString key() const { return m_key; }
    QString origin() const { return m_origin; }
    QStringList protocols() const { return m_protocols; }
    QStringList extensions() const { return m_extensions; }
    QUrl requestUrl() const { return m_requestUrl; }
    // The request URL's port, or the constructor's port when the URL names none.
    int port() const;
    // Fully decoded path of the request URL, without the query.
    QString resourceName() const;
    // Fully decoded host of the request URL.
    QString host() const;

private:
    Q_DISABLE_COPY(WebSocketHandshakeRequest)

    enum class LineResult
    {
        Ok,
        Failed
    };
    LineResult readLine(QTextStream& stream, int maxLineLength, QString* line) const;
    bool readHeaders(QTextStream& stream, int maxLineLength, int maxHeaderFields);
    bool buildRequestUrl(const QString& target);
    bool readVersions();
    void readListsAndValues(QStringList* connectionTokens, QString* upgrade);

    // Byte scanner behind feed(): finds the end of the header block with the line rules of
    // readLine and enforces the limits while the bytes arrive.
    FeedResult scan(int from, int maxLineLength, int maxHeaderFields);

    int m_port;
    bool m_secure;
    bool m_valid = false;
    QMultiMap<QString, QString> m_headers;
    QList<WebSocketProtocol::Version> m_versions;
    QString m_key;
    QString m_origin;
    QStringList m_protocols;
    QStringList m_extensions;
    QUrl m_requestUrl;

    QByteArray m_pending;
    QByteArray m_remainder;
    FeedResult m_feedState = FeedResult::NeedMore;
    int m_scanLineLength = 0;
    int m_scanLines = 0;        // lines completed so far, the request line included
    bool m_scanDropNext = false; // the byte after a CR is consumed unseen
    bool m_scanEndAfterDrop = false;
};
