#pragma once

#include "vessa_export.h"

#include <QByteArray>
#include <QMimeType>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

class QNetworkAccessManager;
class QTimer;

// One HTTP POST, guarded by a timer, reported through exactly one of three outcomes:
// response(), networkError(), or networkError() for the cancelled reply followed by
// networkTimeout(). After the outcome the request deletes itself (deleteLater) together with its
// reply and timer, so no caller may keep a pointer past its outcome handler. A request on which
// post() is never called lives until its parent goes.
//
// HTTP status codes reach the caller only through the network layer's error mapping (404 gives
// networkError(ContentNotFoundError)); every other finished reply gives response(), whatever its
// body. Nothing is retried.
//
// HTTPS peers are verified against the system CAs (QSslConfiguration::defaultConfiguration()),
// never against the library's own server certificate configuration.
//
// Logging: failure lines ("FAIL HTTP Network error:", "FAIL HTTP Timeout") are always written;
// "HTTP POST", "HTTP RESPONSE" and "HTTP DONE" only when verbose (off by default). Logged bodies
// and URLs pass through redactedText()/redactedUrl(); with body logging off (setLogBodies(false))
// no request or reply body is written at all.
//
// Thread: the request, its network access manager and all handlers belong to one thread.
class VESSA_EXPORT HttpRequest : public QObject
{
    Q_OBJECT

public:
    struct PostData
    {
        QUrl url;              // target URL, query included
        QByteArray data;       // body, sent unchanged; may be null or empty
        QMimeType mimeType;    // invalid (default): sniffed from the body
        QString csrfToken;     // non-empty: sent as "X-CSRF-Token"
        int timeout = 30000;   // ms until the request is given up
    };

    // A null manager makes the request own a manager of its own (it goes with the request).
    // An invalid refererUrl sends no "Referer" header. Nothing is sent before post().
    HttpRequest(QObject* parent, QSharedPointer<QNetworkAccessManager> networkAccessManager, QUrl refererUrl);
    ~HttpRequest() override;

    // Starts the request. Only the first call per object has an effect.
    void post(HttpRequest::PostData postData);

    bool isVerbose() const { return m_verbose; }
    void setVerbose(bool verbose) { m_verbose = verbose; }
    bool logsBodies() const { return m_logBodies; }
    void setLogBodies(bool on) { m_logBodies = on; }

    QSharedPointer<QNetworkAccessManager> networkAccessManager() const { return m_networkAccessManager; }
    QUrl refererUrl() const { return m_refererUrl; }

    // Keys whose values never appear in the log: pass, password, passHash, pinHash, hash, token,
    // csrf_token, logout_token.
    static const QStringList& secretKeys();
    // Log text of a body (decoded as UTF-8 up to the first NUL byte): a JSON object or array is
    // written compactly with the value of every secret key, at any depth, replaced by
    // "<redacted>"; any other text has "key": value pairs of secret keys replaced likewise.
    static QString redactedText(const QByteArray& body);
    // Log text of a URL without its password and with the values of secret query keys replaced.
    static QString redactedUrl(const QUrl& url);

Q_SIGNALS:
    void response(QByteArray data);
    void networkTimeout();
    void networkError(QNetworkReply::NetworkError errorCode, QString errorString);

private:
    void onFinished();
    void onTimeout();
    void cleanUp();
    QString bodyForLog(const QByteArray& body) const;

    QSharedPointer<QNetworkAccessManager> m_networkAccessManager;
    QUrl m_refererUrl;
    bool m_verbose = false;
    bool m_logBodies = true;
    bool m_posted = false;
    bool m_cleanedUp = false;
    QPointer<QNetworkReply> m_reply;
    QPointer<QTimer> m_timer;
};
