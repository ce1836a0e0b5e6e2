/*
 * Gives callers HTTP requests that run inside one logged-in session, logging in on demand and
 * logging out after idle time. openHttpRequest() waits for its turn in busyObject, runs login()
 * first if logoutToken is empty, and ends in handOutRequest(). Each such turn restarts the idle
 * timer, whose timeout queues a logout(). Login and logout record their outcome in an AsyncResult
 * while the exchange runs, but finish it when the request object is destroyed, so the outcome is
 * to be read after finished().
 */
#include "websession.h"

#include "httprequest.h"
#include "mynetworkcookiejar.h"

#include "foundation/asyncresult.h"
#include "foundation/busyobject.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>
#include <QVariantMap>

namespace {

QMimeType jsonMimeType()
{
    return QMimeDatabase().mimeTypeForName(QStringLiteral("application/json"));
}

// Tokens are never logged; the log only tells whether one was there.
QString presence(const QString& token)
{
    return token.isEmpty() ? QStringLiteral("<none>") : QStringLiteral("<redacted>");
}

} // namespace

WebSession::WebSession(QObject* parent)
    : QObject(parent)
    , busyObject(new BusyObject(this))
    , logoutTimer(new QTimer(this))
    , networkAccessManager(QSharedPointer<QNetworkAccessManager>::create())
{
    busyObject->setObjectName(QStringLiteral("WebSession"));
    // The manager takes ownership of the jar. logout() casts it back to this type to empty it.
    networkAccessManager->setCookieJar(new MyNetworkCookieJar);
    logoutTimer->setInterval(DefaultLogoutInterval);
    connect(logoutTimer, &QTimer::timeout, this, &WebSession::onLogoutTimer);
}

WebSession::~WebSession()
{
    // The busy object would otherwise outlive the session by a turn of the event loop and run
    // queued work on it while the children (results, requests) are torn down.
    delete busyObject;
    busyObject = nullptr;
}

HttpRequest* WebSession::newRequest()
{
    // Passing the shared manager gives the request the session's cookie jar, which is what ties it
    // to the login.
    auto* request = new HttpRequest(this, networkAccessManager, refererUrl);
    request->setVerbose(verbose);
    return request;
}

AsyncResult* WebSession::openHttpRequest()
{
    auto* result = new AsyncResult(this);
    // The caller may delete the result before its turn comes. The guard is then null and the turn
    // ends without a login or a timer restart.
    QPointer<AsyncResult> guard(result);
    busyObject->runWhenIdle([this, guard]() {
        if (!guard)
            return;
        // start() on a running timer begins the interval anew: with 10000 ms and work begun at 0
        // and at 9000, the timeout comes at 19000.
        logoutTimer->start();
        busyObject->busyDuringObjectLifetime(guard);
        if (!logoutToken.isEmpty()) {
            handOutRequest(guard);
            return;
        }
        AsyncResult* loginResult = login();
        // With guard as context, this handler is dropped if the caller deletes the result during
        // the login. The login itself goes on, and its tokens serve the next caller.
        connect(loginResult, &AsyncResult::finished, guard, [this, guard, loginResult]() {
            if (loginResult->isSuccess()) {
                handOutRequest(guard);
                return;
            }
            guard->setError(loginResult->error());
            guard->setFinished();
        });
    });
    return result;
}

void WebSession::handOutRequest(AsyncResult* result)
{
    HttpRequest* request = newRequest();
    // The request has to hold the session busy before finished() goes out: a receiver may delete
    // the result there, and with it the hold taken in openHttpRequest().
    busyObject->busyDuringObjectLifetime(request);
    result->setSuccess();
    result->setResult(QVariant::fromValue(request));
    result->setFinished();
}

void WebSession::connectErrorSignals(HttpRequest* request, AsyncResult* result)
{
    // The handlers record the error without finishing the result; login() and logout() do that
    // from the request's destroyed().
    connect(request, &HttpRequest::networkError, result,
            [result](QNetworkReply::NetworkError errorCode, const QString& errorString) {
                result->setError(QVariantMap{{QStringLiteral("code"), int(errorCode)},
                                             {QStringLiteral("string"), errorString}});
            });
    connect(request, &HttpRequest::networkTimeout, result, [result]() {
        result->setError(QVariantMap{{QStringLiteral("code"), int(QNetworkReply::TimeoutError)}});
    });
}

AsyncResult* WebSession::login()
{
    // Cleared up front so that a failed login leaves the session logged out and the next
    // openHttpRequest() tries again.
    csrfToken.clear();
    logoutToken.clear();

    HttpRequest* request = newRequest();
    request->setLogBodies(false);
    auto* result = new AsyncResult(this);
    busyObject->busyDuringObjectLifetime(result);

    connect(request, &HttpRequest::response, result,
            [this, result](const QByteArray& data) { onLoginResponse(data, result); });
    // One path finishes the result after success, error and timeout alike. By then the handlers
    // for the answer and the errors have had their chance to fill it.
    connect(request, &QObject::destroyed, result, &AsyncResult::setFinished);
    connectErrorSignals(request, result);

    QUrl url = baseUrl;
    // setPath() replaces a path held in baseUrl instead of extending it: a base path of /site is
    // lost and /user/login is used.
    url.setPath(QStringLiteral("/user/login"));
    url.setQuery(QStringLiteral("_format=json"));
    qDebug().noquote() << "WebSession LOGIN" << HttpRequest::redactedUrl(url);

    QJsonObject body;
    body.insert(QStringLiteral("name"), accountName);
    body.insert(QStringLiteral("pass"), accountPassword);

    HttpRequest::PostData postData;
    postData.url = url;
    postData.data = QJsonDocument(body).toJson(QJsonDocument::Indented);
    postData.mimeType = jsonMimeType();
    postData.timeout = requestTimeout;
    request->post(postData);
    return result;
}

void WebSession::onLoginResponse(const QByteArray& data, AsyncResult* result)
{
    // Malformed JSON gives an empty object, and a missing or non-string value gives an empty
    // string, so these cases all end in the token check below.
    const QJsonObject answer = QJsonDocument::fromJson(data).object();
    const QString csrf = answer.value(QStringLiteral("csrf_token")).toString();
    const QString logout = answer.value(QStringLiteral("logout_token")).toString();
    if (csrf.isEmpty() || logout.isEmpty()) {
        // A service that answers without both tokens has not opened a session we could use or
        // end; taking it for a login would hand out requests that are bound to be refused.
        qDebug().noquote() << "FAIL WebSession login answer without tokens"
                           << "csrf" << presence(csrf) << "token" << presence(logout);
        result->setError(QVariantMap{{QStringLiteral("code"), LoginWithoutTokensError},
                                     {QStringLiteral("string"), QStringLiteral("Login answer without tokens")}});
        return;
    }
    // The tokens are stored together, after both were found, so a half-filled answer leaves both
    // fields as empty as login() made them.
    csrfToken = csrf;
    logoutToken = logout;
    qDebug().noquote() << "OK Logged in" << "csrf" << presence(csrfToken) << "token" << presence(logoutToken);
    result->setSuccess();
}

AsyncResult* WebSession::logout()
{
    HttpRequest* request = newRequest();
    request->setLogBodies(false);
    auto* result = new AsyncResult(this);
    busyObject->busyDuringObjectLifetime(result);
    // The fields are cleared at the end of this method, before the answer can arrive, so the log
    // line in the handler needs its own copies.
    const QString keptCsrf = csrfToken;
    const QString keptLogout = logoutToken;

    connect(request, &HttpRequest::response, result, [result, keptCsrf, keptLogout]() {
        qDebug().noquote() << "OK Logged out" << "csrf" << presence(keptCsrf) << "token" << presence(keptLogout);
        result->setSuccess();
    });
    // The manager is shared with the request, so it is still there when the request goes.
    QSharedPointer<QNetworkAccessManager> manager = networkAccessManager;
    connect(request, &QObject::destroyed, result, [result, manager]() {
        // The cookies go before setFinished(), so a receiver that logs in again from finished()
        // does not lose its new cookies to this cleanup.
        if (auto* jar = qobject_cast<MyNetworkCookieJar*>(manager->cookieJar()))
            jar->deleteAllCookies();
        result->setFinished();
    });
    connectErrorSignals(request, result);

    QUrl url = baseUrl;
    url.setPath(QStringLiteral("/user/logout"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("_format"), QStringLiteral("json"));
    // The token is percent-encoded here: QUrlQuery leaves "&", "=" and "+" in a value as they are.
    query.addQueryItem(QStringLiteral("token"), QString::fromLatin1(QUrl::toPercentEncoding(logoutToken)));
    // A logout token of "a&b" gives the query _format=json&token=a%26b.
    url.setQuery(query);
    qDebug().noquote() << "WebSession LOGOUT" << HttpRequest::redactedUrl(url);

    HttpRequest::PostData postData;
    postData.url = url;
    postData.mimeType = jsonMimeType();
    postData.timeout = requestTimeout;
    request->post(postData);

    // This has to follow the building of the query, which reads logoutToken. From here on
    // openHttpRequest() logs in again.
    csrfToken.clear();
    logoutToken.clear();
    return result;
}

void WebSession::onLogoutTimer()
{
    // The timer would otherwise repeat and queue a logout every interval; the next
    // openHttpRequest() turn starts it again.
    logoutTimer->stop();
    busyObject->runBeforeIdle([this]() { busyObject->busyDuringObjectLifetime(logout()); });
}
