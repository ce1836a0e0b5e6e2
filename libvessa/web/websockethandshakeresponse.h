#pragma once

#include "vessa_export.h"
#include "websocketprotocol.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QTextStream;
class WebSocketHandshakeRequest;

// The server's answer to an opening handshake (RFC 6455 section 4.2.2), computed once in the
// constructor: "101 Switching Protocols" when the upgrade may go ahead, "400 Bad Request" with the
// supported versions when the request is invalid, asks for no supported version or would put a
// line break into a header, "403 Access Forbidden" when the origin is not allowed. Every answer is
// complete header text ending in CR LF CR LF, without a body. Used by one thread.
class VESSA_EXPORT WebSocketHandshakeResponse : public QObject
{
    Q_OBJECT

public:
    // serverName may be null (no Server line). now is the time of the Date line; a null value
    // means the current time.
    WebSocketHandshakeResponse(const WebSocketHandshakeRequest& request, const QString& serverName,
                               bool isOriginAllowed, const QList<WebSocketProtocol::Version>& supportedVersions,
                               const QStringList& supportedProtocols, const QStringList& supportedExtensions,
                               const QDateTime& now = QDateTime());
    ~WebSocketHandshakeResponse() override;

    bool isValid() const { return m_valid; }
    bool canUpgrade() const { return m_valid && m_canUpgrade; }
    QString acceptedProtocol() const { return m_acceptedProtocol; }
    QString acceptedExtension() const { return m_acceptedExtension; }
    // VersionLatest once the upgrade is agreed, else VersionUnknown.
    WebSocketProtocol::Version acceptedVersion() const { return m_acceptedVersion; }
    // CloseCodeNormal unless the upgrade was refused.
    WebSocketProtocol::CloseCode error() const { return m_error; }
    QString errorString() const { return m_errorString; }

    // Writes the answer as Latin-1 text; for the exact bytes the stream should use the Latin-1
    // codec. The caller flushes.
    QTextStream& writeToStream(QTextStream& stream) const;

private:
    Q_DISABLE_COPY(WebSocketHandshakeResponse)

    QString calculateAcceptKey(const QString& key) const;
    QString getHandshakeResponse(const WebSocketHandshakeRequest& request, const QString& serverName,
                                 bool isOriginAllowed, const QList<WebSocketProtocol::Version>& supportedVersions,
                                 const QStringList& supportedProtocols, const QStringList& supportedExtensions,
                                 const QDateTime& now);
    void refuse(WebSocketProtocol::CloseCode code, const QString& text);

    bool m_valid = false;
    bool m_canUpgrade = false;
    QString m_response;
    QString m_acceptedProtocol;
    QString m_acceptedExtension;
    WebSocketProtocol::Version m_acceptedVersion = WebSocketProtocol::VersionUnknown;
    WebSocketProtocol::CloseCode m_error = WebSocketProtocol::CloseCodeNormal;
    QString m_errorString;
};

VESSA_EXPORT QTextStream& operator<<(QTextStream& stream, const WebSocketHandshakeResponse& response);
