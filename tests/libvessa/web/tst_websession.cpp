/*
 * Drives a WebSession against a local HTTP server and checks both what reaches that server and
 * what the session keeps. openHttpRequest() logs in when needed and finishes with an HttpRequest
 * for the caller; while that request exists the session is busy, and further work and the logout
 * wait. Once it is idle long enough, the session logs out and drops its tokens and cookies. Each
 * test function and data row gets its own server and session, and the session is destroyed first.
 */
#include "web/websession.h"

#include "foundation/asyncresult.h"
#include "foundation/busyobject.h"
#include "support/messagecapture.h"
#include "web/httprequest.h"
#include "web/mynetworkcookiejar.h"
#include "support/webaccountstandin.h"

#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPointer>
#include <QTest>
#include <QTimer>

namespace {

// The request is held by QPointer because it goes away by itself after its answer; the pointer
// turning null is how the tests see that it has ended.
struct Opened
{
    bool finished = false;
    bool success = false;
    QVariantMap error;
    QPointer<HttpRequest> request;
};

// Takes what the result carries when it finishes (it deletes itself right after).
std::shared_ptr<Opened> watch(AsyncResult* result)
{
    // Shared with the slot, so the signal still has a valid place to write to if the caller has
    // already let go of its copy.
    auto opened = std::make_shared<Opened>();
    QObject::connect(result, &AsyncResult::finished, [opened, result]() {
        opened->finished = true;
        opened->success = result->isSuccess();
        opened->error = result->error().toMap();
        // The cast gives null when the result carries no object, so after a failed login the
        // request is null as well.
        opened->request = qobject_cast<HttpRequest*>(result->result().value<QObject*>());
    });
    return opened;
}

// Posts a user change the way the session's users do; returns the answer body, or the error
// code as text.
std::shared_ptr<QByteArray> postUserChange(WebSession& session, HttpRequest* request)
{
    // Stays empty until an answer or an error arrives. Callers wait for the request to be gone
    // before they read it.
    auto answer = std::make_shared<QByteArray>();
    QObject::connect(request, &HttpRequest::response, [answer](const QByteArray& body) { *answer = body; });
    // ContentNotFoundError, for example, becomes "error 203", which cannot be mistaken for the
    // JSON body the tests expect.
    QObject::connect(request, &HttpRequest::networkError, [answer](QNetworkReply::NetworkError code, const QString&) {
        *answer = "error " + QByteArray::number(int(code));
    });
    HttpRequest::PostData data;
    // Works on a copy of the base URL, so the session's own URL keeps its path and query.
    data.url = session.baseUrl;
    data.url.setPath(QStringLiteral("/api/user/7"));
    data.url.setQuery(QStringLiteral("_format=json"));
    data.data = R"({"uid":7,"status":1})";
    data.mimeType = QMimeDatabase().mimeTypeForName(QStringLiteral("application/json"));
    // Read at the time of the call, so this has to come after a finished login; before that the
    // token is empty.
    data.csrfToken = session.csrfToken;
    data.timeout = 5000;
    request->post(data);
    return answer;
}

MyNetworkCookieJar* jarOf(WebSession& session)
{
    return qobject_cast<MyNetworkCookieJar*>(session.networkAccessManager->cookieJar());
}

} // namespace

class TestWebSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void loginPostReuseLogout();
    void failedLoginFailsResult_data();
    void failedLoginFailsResult();
    void workQueuesBehindBusySession();

private:
    // Declared before the session, so that member destruction, which runs in reverse, also takes
    // the session down first.
    std::unique_ptr<WebAccountStandIn> m_server;
    std::unique_ptr<WebSession> m_session;
};

void TestWebSession::initTestCase()
{
    // A proxy configured on the machine could otherwise catch the requests meant for the local
    // server.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
}

void TestWebSession::init()
{
    // Runs before each data row as well, so the server's list of received requests starts empty
    // and the tests can compare exact counts.
    m_server = std::make_unique<WebAccountStandIn>();
    QVERIFY(m_server->start());
    m_session = std::make_unique<WebSession>();
    m_session->accountName = m_server->accountName;
    m_session->accountPassword = m_server->accountPass;
    m_session->baseUrl = m_server->baseUrl();
    m_session->refererUrl = QUrl(QStringLiteral("orvo://acct-42"));
}

void TestWebSession::cleanup()
{
    // The session goes first, while the server it may still have a connection to exists.
    m_session.reset();
    m_server.reset();
}

// The whole life of a session: login on demand, a post inside the session, reuse without a new
// login, logout once idle. Nothing secret reaches the log, even with verbose requests.
void TestWebSession::loginPostReuseLogout()
{
    WebSession& session = *m_session;
    WebAccountStandIn& server = *m_server;
    session.verbose = true;
    MessageCapture capture;

    auto first = watch(session.openHttpRequest());
    QTRY_VERIFY(first->finished);
    QVERIFY(first->success);
    QVERIFY(first->request);
    QCOMPARE(session.csrfToken, server.csrfToken);
    QCOMPARE(session.logoutToken, server.logoutToken);

    // One request is enough for a login: both tokens and the cookie come from its answer.
    QCOMPARE(server.received.size(), 1);
    const WebAccountStandIn::Received login = server.received.first();
    QCOMPARE(login.target, QByteArray("/user/login?_format=json"));
    QCOMPARE(login.body, QByteArray("{\n    \"name\": \"alice\",\n    \"pass\": \"pw-S3cret!\"\n}\n"));
    QCOMPARE(login.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(login.header("Referer"), QByteArray("orvo://acct-42"));
    // The token is only learned from the login's answer, so the login itself cannot carry it.
    QVERIFY(!login.hasHeader("X-CSRF-Token"));
    QCOMPARE(jarOf(session)->cookieCount(), 1);

    QPointer<HttpRequest> firstRequest = first->request;
    auto answer = postUserChange(session, firstRequest);
    // Waits for the request to delete itself, not for the answer, because the session stays busy
    // until the request is gone.
    QTRY_VERIFY(firstRequest.isNull());
    QCOMPARE(*answer, QByteArray(R"({"ok":true})"));
    // value() returns an empty entry if the request never arrived, so the checks below fail
    // cleanly instead of reading past the list.
    const WebAccountStandIn::Received change = server.received.value(1);
    QCOMPARE(change.header("X-CSRF-Token"), server.csrfToken.toUtf8());
    QVERIFY(change.header("Cookie").contains(server.cookieValue));
    QCOMPARE(change.header("Referer"), QByteArray("orvo://acct-42"));

    // Within the idle time: no second login.
    auto second = watch(session.openHttpRequest());
    QTRY_VERIFY(second->finished);
    QVERIFY(second->success);
    QPointer<HttpRequest> secondRequest = second->request;
    answer = postUserChange(session, secondRequest);
    QTRY_VERIFY(secondRequest.isNull());
    QCOMPARE(*answer, QByteArray(R"({"ok":true})"));
    QCOMPARE(server.count(QStringLiteral("/user/login")), 1);
    QCOMPARE(server.count(QStringLiteral("/user/logout")), 0);

    // Shortening the running timer restarts it; the idle session then logs out.
    QCOMPARE(session.logoutTimer->interval(), WebSession::DefaultLogoutInterval);
    // The timer already runs with the default interval; setting 20 ms starts it anew, so the
    // logout follows quickly instead of after the full idle time.
    session.logoutTimer->setInterval(20);
    QTRY_COMPARE(server.count(QStringLiteral("/user/logout")), 1);
    const WebAccountStandIn::Received logout = server.received.last();
    QCOMPARE(logout.target, QByteArray("/user/logout?_format=json&token=logout-b41e2d"));
    QVERIFY(logout.body.isEmpty());
    QVERIFY(!logout.hasHeader("X-CSRF-Token"));
    QVERIFY(session.csrfToken.isEmpty());
    QVERIFY(session.logoutToken.isEmpty());
    // The server counts the logout when it arrives, and the tokens are already cleared by then.
    // The cookies and the busy state may follow later, so these two checks poll.
    QTRY_COMPARE(jarOf(session)->cookieCount(), 0);
    QTRY_VERIFY(!session.busyObject->isBusy());
    QVERIFY(!server.sessionOpen());
    // One login, two user changes and one logout; a repeated or stray request would raise the
    // count.
    QCOMPARE(server.received.size(), 4);

    const QString log = capture.text();
    // These lines have to be there, otherwise the search for secrets below would also pass on an
    // empty log.
    for (const char* line : {"WebSession LOGIN", "OK Logged in", "HTTP POST", "WebSession LOGOUT", "OK Logged out"})
        QVERIFY2(log.contains(QLatin1String(line)), line);
    QVERIFY2(log.contains(QLatin1String("/user/logout?_format=json&token=<redacted>")), qPrintable(log));
    for (const QString& secret : {server.accountPass, server.csrfToken, server.logoutToken,
                                  QString::fromLatin1(server.cookieValue)})
        QVERIFY2(!log.contains(secret), qPrintable(secret));
}

void TestWebSession::failedLoginFailsResult_data()
{
    // The mode travels as an int, so the enum needs no metatype declaration; the test casts it
    // back. An empty password column means the correct password from init() is kept.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("expectedCode");

    QTest::newRow("answer without tokens") << int(WebAccountStandIn::Mode::NoTokens) << QString()
                                           << WebSession::LoginWithoutTokensError;
    // ProtocolInvalidOperationError is Qt's code for an HTTP 400 answer.
    QTest::newRow("wrong password") << int(WebAccountStandIn::Mode::Normal) << QStringLiteral("wrong")
                                    << int(QNetworkReply::ProtocolInvalidOperationError);
    QTest::newRow("404") << int(WebAccountStandIn::Mode::NotFound) << QString()
                         << int(QNetworkReply::ContentNotFoundError);
    // The cancel of the closed reply comes before the timeout and wins.
    QTest::newRow("no answer") << int(WebAccountStandIn::Mode::Never) << QString()
                               << int(QNetworkReply::OperationCanceledError);
}

// A login that does not yield both tokens fails the result that started it; the session stays
// logged out and the next call logs in afresh.
void TestWebSession::failedLoginFailsResult()
{
    QFETCH(int, mode);
    QFETCH(QString, password);
    QFETCH(int, expectedCode);

    WebSession& session = *m_session;
    WebAccountStandIn& server = *m_server;
    server.mode = WebAccountStandIn::Mode(mode);
    if (!password.isEmpty())
        session.accountPassword = password;
    // Only the row without an answer has to sit through these 100 ms; with the usual timeout it
    // would hold up the run.
    session.requestTimeout = 100;
    MessageCapture capture;

    auto failed = watch(session.openHttpRequest());
    QTRY_VERIFY(failed->finished);
    QVERIFY(!failed->success);
    QVERIFY(failed->request.isNull());
    QCOMPARE(failed->error.value(QStringLiteral("code")).toInt(), expectedCode);
    QVERIFY(session.csrfToken.isEmpty());
    QVERIFY(session.logoutToken.isEmpty());
    // The session must be free again before the retry, or the new work would queue behind the
    // failed login.
    QTRY_VERIFY(!session.busyObject->isBusy());
    QVERIFY(!capture.text().contains(server.accountPass));

    // Undoes both ways a row can cause the failure, so the same session object can show that it
    // recovers.
    server.mode = WebAccountStandIn::Mode::Normal;
    session.accountPassword = server.accountPass;
    auto retried = watch(session.openHttpRequest());
    QTRY_VERIFY(retried->finished);
    QVERIFY(retried->success);
    // The failed attempt counts too, since the request reached the server in each mode; the second
    // login is the retry.
    QCOMPARE(server.count(QStringLiteral("/user/login")), 2);
    QCOMPARE(session.logoutToken, server.logoutToken);
}

// Work waits while a handed-out request is outstanding; a logout that falls due meanwhile goes
// out once that request is gone, and the queued work then logs in again.
void TestWebSession::workQueuesBehindBusySession()
{
    WebSession& session = *m_session;
    WebAccountStandIn& server = *m_server;

    auto first = watch(session.openHttpRequest());
    QTRY_VERIFY(first->finished);
    QPointer<HttpRequest> held = first->request;
    QVERIFY(held);

    // Starts the running timer anew with 1 ms, so the logout falls due while the held request
    // keeps the session busy.
    session.logoutTimer->setInterval(1);
    QTRY_VERIFY(!session.logoutTimer->isActive());
    // The timer is stopped now, so this does not start it; it only keeps the next login from being
    // followed by a logout after 1 ms.
    session.logoutTimer->setInterval(WebSession::DefaultLogoutInterval);
    auto queued = watch(session.openHttpRequest());
    // Gives queued work a chance to run too early; the checks below show that neither the logout
    // nor the new work got through.
    QCoreApplication::processEvents();
    QVERIFY(!queued->finished);
    QCOMPARE(server.paths(), QStringList{QStringLiteral("/user/login")});

    // Posting uses up the held request, and its end frees the session for what waits.
    auto answer = postUserChange(session, held);
    QTRY_VERIFY(queued->finished);
    QCOMPARE(*answer, QByteArray(R"({"ok":true})"));
    QVERIFY(queued->success);
    QVERIFY(queued->request);
    // The order is the point: the overdue logout goes out before the queued work, which therefore
    // finds no login and makes a new one.
    QCOMPARE(server.paths(), (QStringList{QStringLiteral("/user/login"), QStringLiteral("/api/user/7"),
                                          QStringLiteral("/user/logout"), QStringLiteral("/user/login")}));
    QCOMPARE(session.logoutToken, server.logoutToken);
    QVERIFY(session.busyObject->isBusy()); // the handed-out request is still held

    // Work still queued when the session goes is dropped, not run on a half-destroyed session.
    auto dropped = watch(session.openHttpRequest());
    // The second request still keeps the session busy, so the new work can only be waiting in the
    // queue at this moment.
    m_session.reset();
    QCoreApplication::processEvents();
    QVERIFY(!dropped->finished);
    QCOMPARE(server.count(QStringLiteral("/user/login")), 2);
}

QTEST_MAIN(TestWebSession)
#include "tst_websession.moc"
