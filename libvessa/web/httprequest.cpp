#include "httprequest.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrlQuery>

namespace {

const QString Redacted = QStringLiteral("<redacted>");

QJsonValue redactJson(const QJsonValue& value);

QJsonObject redactObject(QJsonObject object)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (HttpRequest::secretKeys().contains(it.key()))
            it.value() = Redacted;
        else
            it.value() = redactJson(it.value());
    }
    return object;
}

QJsonValue redactJson(const QJsonValue& value)
{
    if (value.isObject())
        return redactObject(value.toObject());
    if (value.isArray()) {
        QJsonArray array;
        for (const QJsonValue& item : value.toArray())
            array.append(redactJson(item));
        return array;
    }
    return value;
}

} // namespace

HttpRequest::HttpRequest(QObject* parent, QSharedPointer<QNetworkAccessManager> networkAccessManager, QUrl refererUrl)
    : QObject(parent)
    , m_networkAccessManager(std::move(networkAccessManager))
    , m_refererUrl(std::move(refererUrl))
{
    // Requests are handed out inside QVariants and may cross queued connections.
    static const int typeId = qRegisterMetaType<HttpRequest*>("HttpRequest*");
    Q_UNUSED(typeId)
    if (!m_networkAccessManager)
        m_networkAccessManager = QSharedPointer<QNetworkAccessManager>::create();
}

HttpRequest::~HttpRequest()
{
    // A reply still running when the request goes (for instance with its parent) is aborted
    // without reaching the handlers of an object that no longer exists.
    if (m_reply) {
        disconnect(m_reply, nullptr, this, nullptr);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

const QStringList& HttpRequest::secretKeys()
{
    // "hash" is what the account service's user look-up carries: the password's hash.
    static const QStringList keys{QStringLiteral("pass"),    QStringLiteral("password"),
                                  QStringLiteral("passHash"), QStringLiteral("pinHash"),
                                  QStringLiteral("hash"),
                                  QStringLiteral("token"),   QStringLiteral("csrf_token"),
                                  QStringLiteral("logout_token")};
    return keys;
}

QString HttpRequest::redactedText(const QByteArray& body)
{
    const int nul = body.indexOf('\0');
    const QByteArray text = nul < 0 ? body : body.left(nul);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error == QJsonParseError::NoError) {
        const QJsonValue redacted = redactJson(document.isObject() ? QJsonValue(document.object())
                                                                   : QJsonValue(document.array()));
        const QJsonDocument out = redacted.isObject() ? QJsonDocument(redacted.toObject())
                                                      : QJsonDocument(redacted.toArray());
        return QString::fromUtf8(out.toJson(QJsonDocument::Compact));
    }
    // Not well-formed JSON (cut off, or JSON-like text): match the pairs themselves. A value is a
    // quoted string with escapes, or anything up to the next separator.
    static const QRegularExpression pair(
        QStringLiteral("\"(%1)\"\\s*:\\s*(\"(?:[^\"\\\\]|\\\\.)*\"?|[^,}\\]\\s]*)")
            .arg(secretKeys().join(QLatin1Char('|'))));
    QString result = QString::fromUtf8(text);
    result.replace(pair, QStringLiteral("\"\\1\": \"%1\"").arg(Redacted));
    return result;
}

QString HttpRequest::redactedUrl(const QUrl& url)
{
    QUrl copy = url;
    if (copy.hasQuery()) {
        QUrlQuery query(copy);
        QUrlQuery redacted;
        for (const auto& item : query.queryItems()) {
            redacted.addQueryItem(item.first, secretKeys().contains(item.first) ? Redacted : item.second);
        }
        copy.setQuery(redacted);
    }
    // Log text only: the placeholder is shown as written.
    return copy.toString(QUrl::RemovePassword)
        .replace(QStringLiteral("%3Credacted%3E"), Redacted, Qt::CaseInsensitive);
}

QString HttpRequest::bodyForLog(const QByteArray& body) const
{
    return m_logBodies ? redactedText(body) : QStringLiteral("<body not logged>");
}

void HttpRequest::post(HttpRequest::PostData postData)
{
    if (m_posted) {
        qDebug().noquote() << "FAIL HTTP POST called twice" << this;
        return;
    }
    m_posted = true;

    if (!postData.mimeType.isValid())
        postData.mimeType = QMimeDatabase().mimeTypeForData(postData.data);

    QNetworkRequest request(postData.url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, postData.mimeType.name());
    if (!postData.csrfToken.isEmpty())
        request.setRawHeader(QByteArrayLiteral("X-CSRF-Token"), postData.csrfToken.toUtf8());
    if (m_refererUrl.isValid())
        request.setRawHeader(QByteArrayLiteral("Referer"), m_refererUrl.toString(QUrl::FullyEncoded).toUtf8());
    // Outgoing connections check the peer against the system CAs, not the server's own setup.
    request.setSslConfiguration(QSslConfiguration::defaultConfiguration());

    if (m_verbose)
        qDebug().noquote() << "HTTP POST" << redactedUrl(postData.url) << bodyForLog(postData.data) << this;

    m_reply = m_networkAccessManager->post(request, postData.data);

    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &HttpRequest::onTimeout);
    m_timer->start(postData.timeout);

    connect(m_reply, &QNetworkReply::finished, this, &HttpRequest::onFinished);
}

void HttpRequest::onFinished()
{
    if (!m_timer || !m_reply) {
        cleanUp();
        return;
    }
    if (m_reply->error() != QNetworkReply::NoError) {
        const QNetworkReply::NetworkError code = m_reply->error();
        const QString errorString = m_reply->errorString();
        const char* codeName = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(code);
        qDebug().noquote() << "FAIL HTTP Network error:" << (codeName ? codeName : "unknown") << errorString
                           << bodyForLog(m_reply->readAll()) << this;
        Q_EMIT networkError(code, errorString);
    } else {
        const QByteArray body = m_reply->readAll();
        if (m_verbose)
            qDebug().noquote() << "HTTP RESPONSE" << bodyForLog(body) << this;
        Q_EMIT response(body);
    }
    cleanUp();
}

void HttpRequest::onTimeout()
{
    if (m_timer) {
        m_timer->stop();
        m_timer->deleteLater();
    }
    // Closing the running reply finishes it at once with OperationCanceledError, so the caller
    // learns of the cancel through networkError() before the timeout below.
    cleanUp();
    qDebug().noquote() << "FAIL HTTP Timeout" << this;
    Q_EMIT networkTimeout();
}

void HttpRequest::cleanUp()
{
    // Reached again from inside close() below; the first pass does all of it.
    if (m_cleanedUp)
        return;
    m_cleanedUp = true;
    if (m_verbose)
        qDebug().noquote() << "HTTP DONE" << this;
    deleteLater();
    if (m_reply) {
        QNetworkReply* reply = m_reply;
        reply->close();
        reply->deleteLater();
    }
}
