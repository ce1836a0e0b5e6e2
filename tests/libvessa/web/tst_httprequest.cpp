/*
 * Sends POST requests through HttpRequest to a local WebAccountStandIn and checks what goes out,
 * what is reported back and what is logged. A test builds the data with postData(), hooks up
 * watch() before calling post(), and then waits until its QPointer turns null, since the request
 * deletes itself when done. After that the recorded Outcome, the requests stored in the server and
 * the text in MessageCapture can be compared. The last two tests need no server: they call
 * redactedText() directly, and look at the manager and metatype of a request that is never sent.
 */
#include "web/httprequest.h"

#include "support/messagecapture.h"
#include "support/webaccountstandin.h"

#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPointer>
#include <QTest>

namespace {

// Everything a request reported, in order.
struct Outcome
{
    QStringList events;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

std::shared_ptr<Outcome> watch(HttpRequest* request)
{
    // Shared, because the lambdas hold it as long as the request lives, while the test reads it
    // after the request and its connections are gone.
    auto outcome = std::make_shared<Outcome>();
    QObject::connect(request, &HttpRequest::response, [outcome](const QByteArray& body) {
        outcome->events << QStringLiteral("response");
        outcome->body = body;
    });
    QObject::connect(request, &HttpRequest::networkError, [outcome](QNetworkReply::NetworkError code, const QString&) {
        outcome->events << QStringLiteral("networkError");
        outcome->error = code;
    });
    QObject::connect(request, &HttpRequest::networkTimeout, [outcome]() { outcome->events << QStringLiteral("networkTimeout"); });
    return outcome;
}

HttpRequest::PostData postData(const QUrl& url, const QByteArray& body, const QString& mimeType = QString(),
                               const QString& csrfToken = QString(), int timeout = 5000)
{
    HttpRequest::PostData data;
    data.url = url;
    data.data = body;
    // Left unset, the type is invalid and the request has to find it from the body, which is what
    // the "sniffed" rows test.
    if (!mimeType.isEmpty())
        data.mimeType = QMimeDatabase().mimeTypeForName(mimeType);
    data.csrfToken = csrfToken;
    data.timeout = timeout;
    return data;
}

} // namespace

class TestHttpRequest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void headersFollowPostData_data();
    void headersFollowPostData();
    void outcomes_data();
    void outcomes();
    void secretsAreRedactedInLog_data();
    void secretsAreRedactedInLog();
    void redactedText_data();
    void redactedText();
    void ownManagerAndMetaType();
};

void TestHttpRequest::initTestCase()
{
    // The stand-in is local; a proxy from the environment must not sit in between.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
}

void TestHttpRequest::headersFollowPostData_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<QString>("csrfToken");
    QTest::addColumn<QUrl>("referer");
    QTest::addColumn<QByteArray>("expectedContentType");
    QTest::addColumn<QByteArray>("expectedReferer");

    const QByteArray pdf("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n");
    QTest::newRow("sniffed, bare") << pdf << QString() << QString() << QUrl() << QByteArray("application/pdf")
                                   << QByteArray();
    QTest::newRow("sniffed text, csrf") << QByteArray("hello world\n") << QString() << QStringLiteral("tok-1")
                                        << QUrl() << QByteArray("text/plain") << QByteArray();
    QTest::newRow("given beats sniffing, referer")
        << pdf << QStringLiteral("application/json") << QStringLiteral("tok-2")
        << QUrl(QStringLiteral("orvo://acct-42")) << QByteArray("application/json") << QByteArray("orvo://acct-42");
    // The space becomes %20 and ä its two UTF-8 bytes, %C3%A4, so the header value is plain ASCII.
    QTest::newRow("referer encoded") << QByteArray("{}") << QStringLiteral("application/json") << QString()
                                     << QUrl(QStringLiteral("https://example.org/a b?x=ä"))
                                     << QByteArray("application/json")
                                     << QByteArray("https://example.org/a%20b?x=%C3%A4");
}

// Content-Type, "X-CSRF-Token" and "Referer" as the stand-in received them; the body goes out
// unchanged (the echo returns it byte for byte).
void TestHttpRequest::headersFollowPostData()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, mimeType);
    QFETCH(QString, csrfToken);
    QFETCH(QUrl, referer);
    QFETCH(QByteArray, expectedContentType);
    QFETCH(QByteArray, expectedReferer);

    WebAccountStandIn server;
    QVERIFY(server.start());
    auto manager = QSharedPointer<QNetworkAccessManager>::create();
    // No parent is given, so the request has to delete itself; the QPointer turns null at that
    // moment and ends the wait below.
    QPointer<HttpRequest> request = new HttpRequest(nullptr, manager, referer);
    auto outcome = watch(request);
    QUrl url = server.baseUrl();
    url.setPath(QStringLiteral("/echo"));
    request->post(postData(url, body, mimeType, csrfToken));

    QTRY_VERIFY(request.isNull());
    QCOMPARE(outcome->events, QStringList{QStringLiteral("response")});
    QCOMPARE(outcome->body, body);
    QCOMPARE(server.received.size(), 1);
    const WebAccountStandIn::Received& got = server.received.first();
    QCOMPARE(got.method, QByteArray("POST"));
    QCOMPARE(got.body, body);
    QCOMPARE(got.header("Content-Type"), expectedContentType);
    // header() gives an empty value for a missing header too, so hasHeader() is needed to tell
    // "not sent" from "sent empty".
    QCOMPARE(got.hasHeader("X-CSRF-Token"), !csrfToken.isEmpty());
    QCOMPARE(got.header("X-CSRF-Token"), csrfToken.toUtf8());
    QCOMPARE(got.hasHeader("Referer"), !expectedReferer.isEmpty());
    QCOMPARE(got.header("Referer"), expectedReferer);
}

void TestHttpRequest::outcomes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("expectedEvents");
    QTest::addColumn<int>("expectedError");
    QTest::addColumn<QString>("expectedLogLine");

    const int noError = QNetworkReply::NoError;
    QTest::newRow("answer") << int(WebAccountStandIn::Mode::Normal) << QByteArray(R"({"a":1})")
                            << QStringList{QStringLiteral("response")} << noError << QString();
    // An empty body is still an answer: response has to be emitted, and the event list shows it
    // where the body cannot.
    QTest::newRow("empty answer") << int(WebAccountStandIn::Mode::Normal) << QByteArray()
                                  << QStringList{QStringLiteral("response")} << noError << QString();
    QTest::newRow("404") << int(WebAccountStandIn::Mode::NotFound) << QByteArray("{}")
                         << QStringList{QStringLiteral("networkError")} << int(QNetworkReply::ContentNotFoundError)
                         << QStringLiteral("FAIL HTTP Network error: ContentNotFoundError");
    QTest::newRow("timeout") << int(WebAccountStandIn::Mode::Never) << QByteArray("{}")
                             << QStringList{QStringLiteral("networkError"), QStringLiteral("networkTimeout")}
                             << int(QNetworkReply::OperationCanceledError) << QStringLiteral("FAIL HTTP Timeout");
}

// Exactly one outcome per request (on a timeout the cancelled reply's error comes first), the
// request deletes itself, and the failure line is written although the request is not verbose.
void TestHttpRequest::outcomes()
{
    QFETCH(int, mode);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, expectedEvents);
    QFETCH(int, expectedError);
    QFETCH(QString, expectedLogLine);

    WebAccountStandIn server;
    server.mode = WebAccountStandIn::Mode(mode);
    QVERIFY(server.start());
    MessageCapture capture;
    QPointer<HttpRequest> request = new HttpRequest(nullptr, QSharedPointer<QNetworkAccessManager>::create(), QUrl());
    QVERIFY(!request->isVerbose());
    auto outcome = watch(request);
    QUrl url = server.baseUrl();
    url.setPath(QStringLiteral("/echo"));
    // A limit of 200 instead of 5000 lets the row without an answer finish well within the five
    // seconds that QTRY_VERIFY waits by default.
    request->post(postData(url, body, QStringLiteral("application/json"), QString(), 200));

    // Once the request is gone (its timer with it) no further signal can come.
    QTRY_VERIFY(request.isNull());
    QCOMPARE(outcome->events, expectedEvents);
    QCOMPARE(int(outcome->error), expectedError);
    QCOMPARE(outcome->body, expectedError == QNetworkReply::NoError ? body : QByteArray());
    const QString log = capture.text();
    // The request line belongs to verbose mode; secretsAreRedactedInLog() looks for the same text
    // with verbose on, which shows that the search string is right.
    QVERIFY(!log.contains(QLatin1String("HTTP POST")));
    if (!expectedLogLine.isEmpty())
        QVERIFY2(log.contains(expectedLogLine), qPrintable(log));
}

void TestHttpRequest::secretsAreRedactedInLog_data()
{
    QTest::addColumn<bool>("logBodies");
    QTest::newRow("bodies logged") << true;
    QTest::newRow("bodies not logged") << false;
}

void TestHttpRequest::secretsAreRedactedInLog()
{
    QFETCH(bool, logBodies);

    WebAccountStandIn server;
    QVERIFY(server.start());
    // Secrets sit at the top level, in a nested object and in an object within an array, so the
    // redaction has to go down through both.
    const QByteArray body = R"({"name":"alice","password":"s3cret pw","nested":{"csrf_token":"c-555"},)"
                            R"("list":[{"pinHash":"ph-1","passHash":"h-2"}],"pass":"p-3"})";
    MessageCapture capture;
    QPointer<HttpRequest> request = new HttpRequest(nullptr, {}, QUrl());
    request->setVerbose(true);
    request->setLogBodies(logBodies);
    auto outcome = watch(request);
    QUrl url = server.baseUrl();
    url.setPath(QStringLiteral("/echo"));
    // Query and user info put two more secrets in the URL; _format is not one and has to stay
    // readable in the log.
    url.setQuery(QStringLiteral("_format=json&token=t-777"));
    url.setUserInfo(QStringLiteral("user:pw-in-url"));
    request->post(postData(url, body, QStringLiteral("application/json")));
    QTRY_VERIFY(request.isNull());

    QCOMPARE(outcome->body, body);
    // Redaction must not reach the data itself, so server and caller both see the full body.
    // value(0) yields an empty record if nothing arrived, and the compare then fails instead of an
    // assert.
    QCOMPARE(server.received.value(0).body, body);
    const QString log = capture.text();
    for (const char* line : {"HTTP POST", "HTTP RESPONSE", "HTTP DONE", "_format=json"})
        QVERIFY2(log.contains(QLatin1String(line)), line);
    for (const char* secret : {"s3cret", "c-555", "ph-1", "h-2", "p-3", "t-777", "pw-in-url"})
        QVERIFY2(!log.contains(QLatin1String(secret)), secret);
    // The name is no secret, so it appears exactly when bodies are logged. In the first row this
    // also proves that the secrets were redacted and not just left out with the whole body.
    QCOMPARE(log.contains(QLatin1String(R"("name":"alice")")), logBodies);
}

void TestHttpRequest::redactedText_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    // Valid JSON is parsed and written again in compact form, and QJsonObject sorts its keys, so
    // "n" moves ahead of "password" and the line breaks go.
    QTest::newRow("json object") << QByteArray("{\n  \"password\": \"a b\",\n  \"n\": 1\n}")
                                 << QStringLiteral(R"({"n":1,"password":"<redacted>"})");
    QTest::newRow("json array, number token") << QByteArray(R"([{"token":12345},"x"])")
                                              << QStringLiteral(R"([{"token":"<redacted>"},"x"])");
    // This text does not parse, so the values are replaced within the text: the escaped quote does
    // not end the first one, the number 42 becomes a quoted string, and a space follows the colon.
    // The unfinished name at the end stays.
    QTest::newRow("cut-off json, escaped quote")
        << QByteArray(R"({"pass": "a\"b", "logout_token":42, "name": "x)")
        << QStringLiteral(R"({"pass": "<redacted>", "logout_token": "<redacted>", "name": "x)");
    QTest::newRow("account look-up hash") << QByteArray(R"({"mail":"a@b.de","hash":"9f86d08"})")
                                          << QStringLiteral(R"({"hash":"<redacted>","mail":"a@b.de"})");
    // The length 16 (3 letters, the NUL and 12 bytes after it) is given because the constructor
    // would otherwise stop at the NUL and the row would not test it.
    QTest::newRow("stops at NUL") << QByteArray("abc\0{\"pass\":\"x\"}", 16) << QStringLiteral("abc");
    // A key has to match as a whole: "passport" begins with "pass" and "tokens" with "token", yet
    // both keep their values.
    QTest::newRow("other keys untouched") << QByteArray(R"({"passport":"p","tokens":["t"]})")
                                          << QStringLiteral(R"({"passport":"p","tokens":["t"]})");
}

void TestHttpRequest::redactedText()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    QCOMPARE(HttpRequest::redactedText(body), expected);
}

// A request given no manager makes its own; requests travel in QVariants as QObject pointers.
void TestHttpRequest::ownManagerAndMetaType()
{
    // Never posted, so it does not delete itself; the parent covers an early return by a failing
    // check, the delete at the end the normal case.
    auto* request = new HttpRequest(this, {}, QUrl());
    QVERIFY(request->networkAccessManager());
    // Looked up before fromValue(), which would itself register the type and let this check pass
    // without an earlier registration.
    QVERIFY(QMetaType::type("HttpRequest*") != QMetaType::UnknownType);
    const QVariant carried = QVariant::fromValue(request);
    QCOMPARE(qobject_cast<HttpRequest*>(carried.value<QObject*>()), request);
    delete request;
}

QTEST_MAIN(TestHttpRequest)
#include "tst_httprequest.moc"
