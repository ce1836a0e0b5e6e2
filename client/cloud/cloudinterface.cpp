/*
 * Puts questions to the account service as HTTP POSTs and runs the raw proxy handshake, handing
 * the outcomes back through AsyncResult objects. An account service question goes through
 * queryUrl(), whose result holds the parsed reply or the error; after() hangs a second result on
 * it, which takes over the success and gets its data from a small handler. getAccountInformation()
 * asks the proxy through WebRequestServer instead and unmasks one member of the reply. handshake()
 * chains two CloudHandshake objects, the second starting only once the first was accepted.
 */
#include "cloudinterface.h"

#include "app/applicationinfo.h"
#include "app/devoptions.h"
#include "app/serviceconfig.h"
#include "cloud/cloudhandshake.h"
#include "foundation/asyncresult.h"
#include "foundation/cryptoutil.h"
#include "session/client.h"
#include "settings/orvosettings.h"
#include "web/httprequest.h"
#include "web/webrequestserver.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeDatabase>
#include <QNetworkReply>
#include <QUrlQuery>

#include <atomic>

namespace {

std::atomic<int> g_queryTimeout{ CloudInterface::DefaultQueryTimeout };
std::atomic<int> g_handshakeTimeout{ CloudInterface::DefaultHandshakeTimeout };

// code is the number of a QNetworkReply::NetworkError: a refused transport gives {"reason":
// "networkError", "code": 301, "message": "Not an allowed transport"}.
QJsonObject networkErrorObject(int code, const QString& message)
{
    return QJsonObject{ { QStringLiteral("reason"), QStringLiteral("networkError") },
                        { QStringLiteral("code"), code },
                        { QStringLiteral("message"), message } };
}

// Anything but an object or array, an empty or broken body included, gives a null value. The
// callers' toObject() and toArray() turn that null into an empty object or array.
QJsonValue parsedReply(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject())
        return document.object();
    if (document.isArray())
        return document.array();
    return QJsonValue();
}

// The proxy masks the account's meta data: Base64 of the XOR-masked binary JSON form.
QJsonObject unmaskedMeta(const QString& text)
{
    // Undoes the masking from the outside in: Base64, then the XOR step, then Qt's binary JSON.
    // fromBinaryData() validates its input by default, so damaged data gives a null document and
    // thus an empty object.
    const QByteArray masked = CryptoUtil::decryptXORShuffle(QByteArray::fromBase64(text.toLatin1()));
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    return QJsonDocument::fromBinaryData(masked).object();
    QT_WARNING_POP
}

} // namespace

// The new values count for requests started afterwards: queryUrl() and connectionHandshake() read
// them at the start, so one already running keeps its timeout.
void CloudInterface::setTimeouts(int queryMs, int handshakeMs)
{
    g_queryTimeout = queryMs;
    g_handshakeTimeout = handshakeMs;
}

int CloudInterface::queryTimeout()
{
    return g_queryTimeout;
}

int CloudInterface::handshakeTimeout()
{
    return g_handshakeTimeout;
}

CloudInterface::CloudInterface(QObject* parent)
    : QObject(parent)
{
}

// m_initialized records that this was called, not that the connections exist: it stays true when
// one is null or goes later, so handshake() tests m_client itself.
void CloudInterface::setConnections(AppServer::Client* main, AppServer::Client* secondary)
{
    m_client = main;
    m_secondaryClient = secondary;
    m_initialized = true;
}

void CloudInterface::setNetworkAccessManager(QSharedPointer<QNetworkAccessManager> manager)
{
    m_networkAccessManager = std::move(manager);
}

void CloudInterface::setSettings(OrvoSettings* settings)
{
    m_settings = settings;
}

QString CloudInterface::clientLanguage() const
{
    return m_settings ? m_settings->language() : QStringLiteral("en");
}

QJsonObject CloudInterface::platform() const
{
    return ApplicationInfo::instance()->platform(clientLanguage());
}

AsyncResult* CloudInterface::queryUrl(const QString& path, const QJsonObject& body)
{
    auto* result = new AsyncResult(this);
    // setPath() and setQuery() replace what the configured URL has there, so a path in the
    // configuration has no effect. For path "/orvo/user/reset" the request goes to
    // "/orvo/user/reset?_format=json".
    QUrl url = ServiceConfig::current().accountServiceUrl;
    url.setPath(path);
    url.setQuery(QUrlQuery{ { QStringLiteral("_format"), QStringLiteral("json") } });
    if (!ServiceConfig::isAllowedTransport(url)) {
        const QJsonObject error =
            networkErrorObject(int(QNetworkReply::ProtocolUnknownError), QStringLiteral("Not an allowed transport"));
        qDebug().noquote() << "FAIL networkError" << HttpRequest::redactedUrl(url)
                           << QJsonDocument(error).toJson(QJsonDocument::Compact);
        result->setJsonError(error);
        result->setFinished();
        return result;
    }

    // An invalid referer URL: no "Referer" header.
    auto* request = new HttpRequest(this, m_networkAccessManager, QUrl());
    // The request is gone only after its outcome's handler ran: the result is complete then.
    connect(request, &QObject::destroyed, result, &AsyncResult::setFinished);
    // A timeout fills the error only while it is still null, but a network error overwrites it.
    // Whichever signal comes first, the more precise network error is what remains.
    connect(request, &HttpRequest::networkTimeout, result, [result, url] {
        if (result->jsonError().isNull())
            result->setJsonError(QJsonObject{ { QStringLiteral("message"), QStringLiteral("timeout") } });
        qDebug().noquote() << "FAIL network timeout" << HttpRequest::redactedUrl(url);
    });
    connect(request, &HttpRequest::networkError, result,
            [result, url](QNetworkReply::NetworkError code, const QString& text) {
                const QJsonObject error = networkErrorObject(int(code), text);
                result->setJsonError(error);
                qDebug().noquote() << "FAIL networkError" << HttpRequest::redactedUrl(url)
                                   << QJsonDocument(error).toJson(QJsonDocument::Compact);
            });
    connect(request, &HttpRequest::response, result, [result](const QByteArray& body) {
        result->setJsonResult(parsedReply(body));
        result->setSuccess();
    });

    HttpRequest::PostData post;
    post.url = url;
    post.data = QJsonDocument(body).toJson(QJsonDocument::Indented);
    post.mimeType = QMimeDatabase().mimeTypeForName(QStringLiteral("application/json"));
    post.timeout = queryTimeout();
    request->post(post);
    return result;
}

// Adds a step behind query. The handler runs after a failure too, so it must cope with a null
// reply; it has only data to fill in, because success is set before it and setFinished() follows
// it. The new result is the connection's context, so the handler is not called once that result is
// gone.
template <typename Handler>
AsyncResult* CloudInterface::after(AsyncResult* query, Handler handle)
{
    auto* result = new AsyncResult(this);
    connect(query, &AsyncResult::finished, result, [query, result, handle] {
        if (query->isSuccess())
            result->setSuccess();
        handle(query, result);
        result->setFinished();
    });
    return result;
}

AsyncResult* CloudInterface::getProxyAddress(const QString& cloudUsername)
{
    const QJsonObject body{ { QStringLiteral("account"), cloudUsername }, { QStringLiteral("platform"), platform() } };
    return after(queryUrl(QStringLiteral("/orvo/account/proxy"), body), [](AsyncResult* query, AsyncResult* result) {
        const QString proxy = DevOptions::instance()->useLocalCloudProxy()
                                  ? QStringLiteral("wss://localhost")
                                  : QStringLiteral("wss://")
                                        + query->jsonResult().toObject().value(QStringLiteral("proxy")).toString();
        result->setJsonResult(QJsonObject{ { QStringLiteral("url"), QUrl(proxy).toString() } });
    });
}

AsyncResult* CloudInterface::orvoUserAccounts(const QString& email, const QString& hash)
{
    const QJsonObject body{ { QStringLiteral("mail"), email }, { QStringLiteral("hash"), hash } };
    return after(queryUrl(QStringLiteral("/orvo/user/accounts"), body), [](AsyncResult* query, AsyncResult* result) {
        QJsonArray accounts = query->jsonResult().toArray();
        if (DevOptions::instance()->useLocalCloudProxy()) {
            // at() returns a copy, so the changed account must be put back with replace() for the
            // array to carry it.
            for (int i = 0; i < accounts.size(); ++i) {
                QJsonObject account = accounts.at(i).toObject();
                account.insert(QStringLiteral("proxy"), QStringLiteral("localhost"));
                accounts.replace(i, account);
            }
        }
        result->setJsonResult(QJsonObject{ { QStringLiteral("accounts"), accounts } });
    });
}

AsyncResult* CloudInterface::orvoUserReset(const QString& email)
{
    const QJsonObject body{ { QStringLiteral("mail"), email } };
    return after(queryUrl(QStringLiteral("/orvo/user/reset"), body), [](AsyncResult*, AsyncResult*) {});
}

AsyncResult* CloudInterface::orvoAccountStatus(const QString& email)
{
    const QJsonObject body{ { QStringLiteral("mail"), email } };
    // toObject() turns a reply that is no object into {}, so the result holds an object in either
    // case.
    return after(queryUrl(QStringLiteral("/orvo/account/status"), body), [](AsyncResult* query, AsyncResult* result) {
        result->setJsonResult(query->jsonResult().toObject());
    });
}

AsyncResult* CloudInterface::orvoAccountRegister(const QString& email)
{
    const QJsonObject body{ { QStringLiteral("mail"), email }, { QStringLiteral("platform"), platform() } };
    return after(queryUrl(QStringLiteral("/orvo/account/register"), body), [](AsyncResult*, AsyncResult*) {});
}

// Keeps the scheme, host and port of the caller's URL and replaces its path. It does not go
// through after(), and a failure finishes the result with neither data nor error.
AsyncResult* CloudInterface::getAccountInformation(const QString& cloudUsername, const QUrl& url)
{
    auto* result = new AsyncResult(this);
    QUrl target = url;
    target.setPath(QStringLiteral("/proxy/account/info"));
    if (!ServiceConfig::isAllowedTransport(target)) {
        qDebug().noquote() << "FAIL getAccountInformation: not an allowed transport" << target.toString();
        result->setFinished();
        return result;
    }
    AsyncResult* query = WebRequestServer::query(target, QJsonObject{ { QStringLiteral("account"), cloudUsername } });
    connect(query, &AsyncResult::finished, result, [query, result] {
        if (query->isSuccess()) {
            // JSON objects are values, so the change is made in a copy of the innermost one and
            // written back level by level: inner into outer, outer into reply. A missing level
            // counts as an empty object and is created on the way back.
            QJsonObject reply = query->jsonResult().toObject();
            QJsonObject outer = reply.value(QStringLiteral("result")).toObject();
            QJsonObject inner = outer.value(QStringLiteral("result")).toObject();
            inner.insert(QStringLiteral("meta"), unmaskedMeta(inner.value(QStringLiteral("meta")).toString()));
            outer.insert(QStringLiteral("result"), inner);
            reply.insert(QStringLiteral("result"), outer);
            result->setJsonResult(reply);
            result->setSuccess();
        }
        result->setFinished();
    });
    return result;
}

AsyncResult* CloudInterface::handshake(const QString& cloudUsername)
{
    auto* result = new AsyncResult(this);
    if (!m_client) {
        qDebug().noquote() << "FAIL CloudInterface not properly initialized. m_client is nullptr. Access only with "
                              "cloudInterface() function, never directly via member.";
        result->setFinished();
        return result;
    }
    AsyncResult* main = connectionHandshake(m_client, cloudUsername);
    // result is a child of this object and the connection's context, so the captured this is not
    // used after the interface is gone. m_secondaryClient is read only when the main handshake is
    // over; a connection lost meanwhile is then null.
    connect(main, &AsyncResult::finished, result, [this, main, result, cloudUsername] {
        if (!main->isSuccess()) {
            result->setError(main->error());
            result->setFinished();
            return;
        }
        // Taken now because main is deleted after its finished(), while the secondary handshake
        // ends later.
        const QJsonValue answer = main->jsonResult();
        AsyncResult* secondary = connectionHandshake(m_secondaryClient, cloudUsername);
        connect(secondary, &AsyncResult::finished, result, [secondary, result, answer] {
            if (secondary->isSuccess()) {
                result->setJsonResult(answer);
                result->setSuccess();
            } else {
                result->setError(secondary->error());
            }
            result->setFinished();
        });
    });
    return result;
}

// The handshake deletes itself once finished, so the result is a child of this object and not of
// the handshake. A handshake still pending goes with the interface.
AsyncResult* CloudInterface::connectionHandshake(AppServer::Client* connection, const QString& cloudUsername)
{
    auto* handshake = new CloudHandshake(connection, this, this);
    return handshake->start(cloudUsername, handshakeTimeout());
}
