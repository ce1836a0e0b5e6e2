#pragma once

#include "vessa_export.h"

#include <QNetworkReply>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QUrl>

class AsyncResult;
class BusyObject;
class HttpRequest;
class QNetworkAccessManager;
class QTimer;

// One logged-in, cookie-carrying session with the web account service, handing out HTTP
// requests that run inside it. It logs in on demand, serialises its users through busyObject and
// logs out by itself once no work has begun for logoutTimer's interval and nothing is
// outstanding.
//
// The owner fills accountName, accountPassword, baseUrl and, where wanted, refererUrl before the
// first openHttpRequest(); users read baseUrl and csrfToken to build their posts. A non-empty
// logoutToken means "logged in".
//
// A login succeeds only when its answer holds both "csrf_token" and "logout_token". Errors put
// into a result (setError with a QVariantMap, the first error wins):
//   network or HTTP error       {"code": QNetworkReply::NetworkError as int, "string": text}
//   timeout                     {"code": 4}
//   answer without both tokens  {"code": LoginWithoutTokensError (299), "string": text}
// A timed-out request reports the cancel of its reply first (code 5, "Operation canceled"), so
// that is the error a timed-out login leaves in its result.
//
// Neither the password, the login and logout bodies nor any token are ever written to the log.
// Single-threaded: everything runs in the session's thread. The network access manager may
// outlive the session while a handed-out request still holds it.
class VESSA_EXPORT WebSession : public QObject
{
    Q_OBJECT

public:
    // Idle time in ms after which the session logs out.
    static constexpr int DefaultLogoutInterval = 10000;
    // Give-up time in ms of a login or logout exchange.
    static constexpr int DefaultRequestTimeout = 30000;
    // Error code of a login answer that lacks one of the two tokens.
    static constexpr int LoginWithoutTokensError = QNetworkReply::UnknownContentError;

    explicit WebSession(QObject* parent = nullptr);
    ~WebSession() override;

    // The result (child of the session) succeeds with a QVariant holding an HttpRequest* ready
    // for post(), or fails with the login's error. The work waits until the session is idle;
    // the session then stays busy until the handed-out request has deleted itself, so a request
    // that is never posted blocks all later work until the session goes.
    AsyncResult* openHttpRequest();
    // One login exchange; clears both tokens first. The result finishes once the request is gone.
    AsyncResult* login();
    // One logout exchange with the current logout token (empty when logged out); the tokens are
    // cleared as soon as it is sent, the cookies when it is over, whatever its outcome.
    AsyncResult* logout();
    // Connects the request's networkError() and networkTimeout() to the result's error as above.
    void connectErrorSignals(HttpRequest* request, AsyncResult* result);

    // Owned by the session (busy object with object name "WebSession"; it goes with the session).
    BusyObject* busyObject = nullptr;
    // Child of the session, interval DefaultLogoutInterval; tests may shorten the interval.
    QTimer* logoutTimer = nullptr;
    // Its cookie jar is a MyNetworkCookieJar; shared with every request the session makes.
    QSharedPointer<QNetworkAccessManager> networkAccessManager;
    QString accountName;
    QString accountPassword;
    QUrl baseUrl;
    QString csrfToken;
    QString logoutToken;
    QUrl refererUrl;
    // Give-up time in ms of login and logout.
    int requestTimeout = DefaultRequestTimeout;
    // Makes the session's requests write their verbose lines (the login and logout bodies are
    // still never written).
    bool verbose = false;

private:
    HttpRequest* newRequest();
    void handOutRequest(AsyncResult* result);
    void onLoginResponse(const QByteArray& data, AsyncResult* result);
    void onLogoutTimer();
};
