// The cloud account client: the account service's questions against an HTTPS stand-in (paths,
// bodies, reply shapes, failures), the account information of a proxy, and the raw handshake with
// a proxy stand-in on both connections of a session, after which the proxy relays to the real
// server: no byte of the handshake may reach the protocol.

#include "cloud/cloudinterface.h"

#include "app/serviceconfig.h"
#include "foundation/asyncresult.h"
#include "foundation/cryptoutil.h"
#include "protocol/dispatchresult.h"
#include "session/orvosession.h"
#include "session/session.h"
#include "settings/orvosettings.h"
#include "support/cloudproxystandin.h"
#include "support/messagecapture.h"
#include "support/privateuserfolders.h"
#include "support/testserver.h"
#include "support/webaccountstandin.h"
#include "users/userclient.h"

#include <QJsonArray>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace AppServer;

namespace {

// Milliseconds, as an upper limit: the waits end as soon as their condition holds. It is well
// above the 1500 ms set for the client's own time-outs, so those expire first and their errors can
// be observed.
constexpr int Wait = 15000;
const QString Mail = QStringLiteral("eva@example.org");

// What a result held when it finished.
struct Outcome
{
    bool finished = false;
    bool success = false;
    // Stays a null value if the operation gave no result, which the tests tell apart from an empty
    // object.
    QJsonValue result;
    // Stays invalid if the operation named no error. Some failures are expected to look just like
    // that, with success false and nothing here.
    QVariant error;
};

// The values are copied inside the slot, so a test does not touch the AsyncResult after it
// finished. The outcome is shared with the lambda and outlives either side. The connection is made
// after the operation was started, so finished has to be emitted later, from the event loop; an
// emission inside the starting call would be missed.
std::shared_ptr<Outcome> watch(AsyncResult* result)
{
    auto outcome = std::make_shared<Outcome>();
    QObject::connect(result, &AsyncResult::finished, [result, outcome] {
        outcome->finished = true;
        outcome->success = result->isSuccess();
        outcome->result = result->jsonResult();
        outcome->error = result->error();
    });
    return outcome;
}

bool waitFinished(const std::shared_ptr<Outcome>& outcome, int ms = Wait)
{
    return QTest::qWaitFor([&] { return outcome->finished; }, ms);
}

// Text that is neither an object nor an array, or does not parse, comes out as an empty object.
QJsonValue json(const char* text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text);
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

} // namespace

// Lets the mode be stored in a QVariant, which a test data column and QFETCH need.
Q_DECLARE_METATYPE(CloudProxyStandIn::Mode)

class TestCloudInterface : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void operations_data();
    void operations();
    void failures_data();
    void failures();
    void accountInformation();
    void handshake_data();
    void handshake();
    void handshakeNeedsTheSessionsConnections();
    void languageOfTheSessionsSettings_data();
    void languageOfTheSessionsSettings();

private:
    // A session's two connections to the proxy, with the proxy relaying to the server.
    bool connectToProxy(OrvoSession& session);

    // Declared first and so destroyed last: the certificate files and the private user folders lie
    // in it, and the members below may use them until they are gone.
    QTemporaryDir m_dir;
    TestCertificate m_certificate;
    // Started once for all tests, while the service and the proxy below are replaced before each
    // test row.
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<WebAccountStandIn> m_service;
    std::unique_ptr<CloudProxyStandIn> m_proxy;
};

// The order matters: the user folders are redirected before the server and the first session
// exist, and the certificate has to be created before it can be added to the accepted CAs.
void TestCloudInterface::initTestCase()
{
    qRegisterMetaType<DispatchResult*>();
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    // A skip here, in initTestCase, skips all tests of the class.
    if (!TestCertificate::opensslAvailable())
        QSKIP("openssl is needed for the TLS material");
    QVERIFY(m_certificate.create(m_dir.path(), QStringLiteral("services-")));
    // The vendor's services verify against the system's CAs: the test's certificate joins them.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // The certificate is added to the existing list and does not replace it. The default
    // configuration applies to connections made afterwards, so this has to come before the first
    // request.
    configuration.setCaCertificates(configuration.caCertificates() << m_certificate.certificate());
    QSslConfiguration::setDefaultConfiguration(configuration);
    m_server = std::make_unique<TestServer>();
    QVERIFY(m_server->start());
    // Query and handshake time-outs in milliseconds, short so that the rows with a silent service
    // or proxy end quickly. They are static and hold for every instance until cleanupTestCase sets
    // the defaults again.
    CloudInterface::setTimeouts(1500, 1500);
}

// Runs before each data row, so recorded requests, prepared answers and modes start fresh. It also
// puts back the service address that a failures() row may have changed.
void TestCloudInterface::init()
{
    m_service = std::make_unique<WebAccountStandIn>();
    QVERIFY(m_service->startTls(m_certificate.serverConfiguration()));
    ServiceConfig config;
    config.accountServiceUrl = m_service->baseUrl();
    ServiceConfig::setCurrent(config);
    m_proxy = std::make_unique<CloudProxyStandIn>();
    QVERIFY(m_proxy->start(m_certificate, m_server->port()));
}

// The proxy goes before the server it relays to.
void TestCloudInterface::cleanupTestCase()
{
    m_proxy.reset();
    m_service.reset();
    m_server.reset();
    CloudInterface::setTimeouts(CloudInterface::DefaultQueryTimeout, CloudInterface::DefaultHandshakeTimeout);
}

// One row per operation and reply shape: what reaches the service and what the result holds.
void TestCloudInterface::operations_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("path");
    // QJsonObject::keys() returns the names sorted, so the expected members are written in
    // alphabetical order, "hash" before "mail".
    QTest::addColumn<QStringList>("members");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QJsonValue>("expected");

    const QString status = QStringLiteral("/orvo/account/status");
    const QString accounts = QStringLiteral("/orvo/user/accounts");
    const QString proxy = QStringLiteral("/orvo/account/proxy");
    QTest::newRow("status") << "status" << status << QStringList{"mail"} << QByteArray(R"({"status":"reset"})")
                            << json(R"({"status":"reset"})");
    // An answer of the wrong JSON type still counts as success, with an empty object as its
    // result.
    QTest::newRow("status not an object") << "status" << status << QStringList{"mail"} << QByteArray("[1]")
                                          << json("{}");
    // For register and reset the answer's content is dropped: the result is a null value and
    // success alone tells the outcome.
    QTest::newRow("register") << "register" << "/orvo/account/register" << QStringList{"mail", "platform"}
                              << QByteArray("{}") << QJsonValue();
    QTest::newRow("reset") << "reset" << "/orvo/user/reset" << QStringList{"mail"} << QByteArray("{}")
                           << QJsonValue();
    // The service answers with a bare array, which the client wraps into {"accounts": [...]}. In
    // the row after it the answer is already an object and is handed on unchanged.
    const QByteArray list = R"([{"account":"acme","accountGuid":"{ac3e}","user":"0d5e","proxy":"p.example:8443"}])";
    QTest::newRow("accounts") << "accounts" << accounts << QStringList{"hash", "mail"} << list
                              << QJsonValue(QJsonObject{{"accounts", json(list)}});
    QTest::newRow("accounts not an array") << "accounts" << accounts << QStringList{"hash", "mail"}
                                           << QByteArray(R"({"accounts":[]})") << json(R"({"accounts":[]})");
    QTest::newRow("proxy") << "proxy" << proxy << QStringList{"account", "platform"}
                           << QByteArray(R"({"proxy":"p.example:8443"})") << json(R"({"url":"wss://p.example:8443"})");
    QTest::newRow("proxy not named") << "proxy" << proxy << QStringList{"account", "platform"} << QByteArray("no json")
                                     << json(R"({"url":"wss://"})");
}

void TestCloudInterface::operations()
{
    QFETCH(QString, operation);
    QFETCH(QString, path);
    QFETCH(QStringList, members);
    QFETCH(QByteArray, reply);
    QFETCH(QJsonValue, expected);

    const QString hash = CryptoUtil::makePassHash(QStringLiteral("Geheim-42"));
    m_service->answers.insert(path, reply);
    // Created before the client, so that it has the complete log when the hash is searched for at
    // the end.
    MessageCapture messages;
    CloudInterface cloud;
    AsyncResult* result = nullptr;
    if (operation == QLatin1String("status"))
        result = cloud.orvoAccountStatus(Mail);
    else if (operation == QLatin1String("register"))
        result = cloud.orvoAccountRegister(Mail);
    else if (operation == QLatin1String("reset"))
        result = cloud.orvoUserReset(Mail);
    else if (operation == QLatin1String("accounts"))
        result = cloud.orvoUserAccounts(Mail, hash);
    else
        result = cloud.getProxyAddress(QStringLiteral("acme"));
    const auto outcome = watch(result);
    QVERIFY(waitFinished(outcome));
    QVERIFY(outcome->success);
    QVERIFY2(outcome->result == expected, QJsonDocument(outcome->result.toObject()).toJson().constData());

    // The complete list is compared, so a repeated request or one to another path fails here.
    QCOMPARE(m_service->paths(), QStringList{path});
    const WebAccountStandIn::Received request = m_service->last(path);
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(QUrlQuery(QUrl(QString::fromLatin1(request.target))).toString(), QStringLiteral("_format=json"));
    QVERIFY(!request.hasHeader("Referer"));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    // Exactly these members and no others; the values of those present are checked one by one
    // below.
    QCOMPARE(body.keys(), members);
    if (body.contains("mail"))
        QCOMPARE(body.value("mail").toString(), Mail);
    if (body.contains("hash"))
        QCOMPARE(body.value("hash").toString(), hash);
    if (body.contains("account"))
        QCOMPARE(body.value("account").toString(), QStringLiteral("acme"));
    // This client belongs to no session and has no settings to take a language from, so it falls
    // back to English.
    if (body.contains("platform"))
        QCOMPARE(body.value("platform").toObject().value("clientLanguage").toString(), QStringLiteral("en"));
    // The password hash is sent in the body and must not turn up in the log.
    QVERIFY(!messages.text().contains(hash));
}

// The query's own error objects; an operation built on it still reports only the failure, and
// the proxy lookup its wss URL without a host.
void TestCloudInterface::failures_data()
{
    // The number selects the fault that failures() sets up: 0 no answer, 1 an error status, 2 a
    // closed port, 3 an address without TLS.
    QTest::addColumn<int>("how");
    QTest::addColumn<QJsonObject>("error");
    QTest::addColumn<QString>("logLine");
    // A reply cancelled at the time-out reports its network error first, and that one stays.
    QTest::newRow("no answer in time") << 0
                                       << QJsonObject{{"reason", "networkError"},
                                                      {"code", int(QNetworkReply::OperationCanceledError)}}
                                       << "FAIL network timeout";
    QTest::newRow("status 500") << 1
                                << QJsonObject{{"reason", "networkError"},
                                               {"code", int(QNetworkReply::InternalServerError)}}
                                << "FAIL networkError";
    QTest::newRow("nobody listens") << 2
                                    << QJsonObject{{"reason", "networkError"},
                                                   {"code", int(QNetworkReply::ConnectionRefusedError)}}
                                    << "FAIL networkError";
    // The expected code is the one for an unsupported protocol, not one for a failed host lookup
    // or connection: the scheme itself is what gets refused.
    QTest::newRow("plain http elsewhere") << 3
                                          << QJsonObject{{"reason", "networkError"},
                                                         {"code", int(QNetworkReply::ProtocolUnknownError)}}
                                          << "FAIL networkError";
}

void TestCloudInterface::failures()
{
    QFETCH(int, how);
    QFETCH(QJsonObject, error);
    QFETCH(QString, logLine);

    ServiceConfig config = ServiceConfig::current();
    if (how == 0)
        m_service->mode = WebAccountStandIn::Mode::Never;
    // The body is valid JSON, so the failure has to come from the status 500 alone.
    if (how == 1)
        m_service->cloudService = [](const WebAccountStandIn::Received&) { return std::make_pair(500, QByteArray("{}")); };
    if (how == 2) {
        QUrl url = config.accountServiceUrl;
        m_service.reset();
        config.accountServiceUrl = url;
    }
    if (how == 3)
        config.accountServiceUrl = QUrl(QStringLiteral("http://accounts.example.org"));
    // Set before the requests below are started, so that they go to the changed address.
    ServiceConfig::setCurrent(config);

    MessageCapture messages;
    CloudInterface cloud;
    // The same fault is seen from two levels: the plain query, which reports the error in detail,
    // and the proxy lookup built on it, which reports only that it failed.
    const auto query = watch(cloud.queryUrl(QStringLiteral("/orvo/account/status"), QJsonObject{{"mail", Mail}}));
    const auto proxy = watch(cloud.getProxyAddress(QStringLiteral("acme")));
    QVERIFY(waitFinished(query));
    QVERIFY(waitFinished(proxy));
    QVERIFY(!query->success);
    QVERIFY(query->result.isNull());
    // The message is text for people and depends on Qt and the system, so it just has to be
    // non-empty. It is taken out before the exact comparison of reason and code.
    QJsonObject got = query->error.toJsonObject();
    QVERIFY2(!got.value("message").toString().isEmpty(), qPrintable(QJsonDocument(got).toJson()));
    got.remove(QStringLiteral("message"));
    QCOMPARE(got, error);
    QVERIFY(messages.text().contains(logLine));

    // A failed lookup still has a result, a URL without a host, so callers must go by the success
    // flag and not by whether a URL is there.
    QVERIFY(!proxy->success);
    QVERIFY(!proxy->error.isValid());
    const QUrl url(proxy->result.toObject().value("url").toString());
    QCOMPARE(url.scheme(), QStringLiteral("wss"));
    QVERIFY(url.host().isEmpty());
}

// The proxy's account information comes with its meta data unmasked; an account the proxy does
// not know gives no success and no result.
void TestCloudInterface::accountInformation()
{
    CloudInterface cloud;
    const QUrl proxyUrl(QStringLiteral("wss://%1").arg(m_proxy->hostAndPort()));
    const auto known = watch(cloud.getAccountInformation(QStringLiteral("acme"), proxyUrl));
    const auto unknown = watch(cloud.getAccountInformation(QStringLiteral("other"), proxyUrl));
    QVERIFY(waitFinished(known));
    QVERIFY(waitFinished(unknown));
    QVERIFY(known->success);
    // The account data lies two levels down, under "result" inside "result". A missing level reads
    // as an empty object, so a changed shape fails in the comparisons that follow.
    const QJsonObject inner = known->result.toObject().value("result").toObject().value("result").toObject();
    QCOMPARE(inner.value("user").toString(), m_proxy->infoUser);
    QCOMPARE(inner.value("singleUser").toBool(), true);
    QCOMPARE(inner.value("meta").toObject(), m_proxy->meta);
    QCOMPARE(m_proxy->infoRequests.first(), (QJsonObject{{"account", "acme"}}));
    QVERIFY(!unknown->success);
    QVERIFY(unknown->result.isNull());
}

// In the session's order: the secondary connection only once the proxy has the main one.
bool TestCloudInterface::connectToProxy(OrvoSession& session)
{
    // The client's state is not enough: the proxy may count the connection a moment later. Both
    // sides are awaited, so that the proxy's first connection is certain to be the main one and
    // its second the secondary one.
    const auto up = [&session](OrvoSession::ClientType type) {
        return session.connection(type)->connectionState() == Client::ConnectionState::Connected;
    };
    session.connection(OrvoSession::Main)->connectToHostWeb(QStringLiteral("localhost"), m_proxy->port());
    if (!QTest::qWaitFor([&] { return up(OrvoSession::Main) && m_proxy->connections() == 1; }, Wait))
        return false;
    session.connection(OrvoSession::Secondary)->connectToHostWeb(QStringLiteral("localhost"), m_proxy->port());
    return QTest::qWaitFor([&] { return up(OrvoSession::Secondary) && m_proxy->connections() == 2; }, Wait);
}

// Read in the connection's thread, where the session counts.
static quint64 bytesToParser(OrvoSession& session, OrvoSession::ClientType type)
{
    Client* connection = session.connection(type);
    quint64 bytes = 0;
    // The call blocks until the lambda has run, which makes it sound to write to the local
    // variable by reference. It would deadlock if the connection lived in the calling thread. A
    // connection without a session gives 0.
    QMetaObject::invokeMethod(connection, [connection, &bytes] {
        if (connection->session())
            bytes = connection->session()->bytesToParser();
    }, Qt::BlockingQueuedConnection);
    return bytes;
}

// answerBytes is the size of an oversized answer. refuseFrom is the number of the first handshake
// to be refused, with 0 for none, so 2 lets the main connection through and refuses the secondary
// one. The last column counts the requests the proxy sees: 1 when the main handshake already
// fails.
void TestCloudInterface::handshake_data()
{
    QTest::addColumn<CloudProxyStandIn::Mode>("mode");
    QTest::addColumn<int>("answerBytes");
    QTest::addColumn<int>("refuseFrom");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("requests");

    using Mode = CloudProxyStandIn::Mode;
    QTest::newRow("accepted") << Mode::Accept << 0 << 0 << "acme" << "" << 2;
    QTest::newRow("accepted by guid") << Mode::Accept << 0 << 0 << "{ac3e0000-0000-4000-8000-0000000000a1}" << "" << 2;
    QTest::newRow("chunked") << Mode::Chunked << 0 << 0 << "acme" << "" << 2;
    // The two size rows mark the limit: 65,000 bytes without an end are still waited on until the
    // time-out, and one byte more fails for its size.
    QTest::newRow("65,000 bytes, then nothing") << Mode::Oversized << 65000 << 0 << "acme" << "Timeout" << 1;
    QTest::newRow("65,001 bytes") << Mode::Oversized << 65001 << 0 << "acme" << "Invalid handshake response size" << 1;
    QTest::newRow("silent") << Mode::Silent << 0 << 0 << "acme" << "Timeout" << 1;
    QTest::newRow("wrong status") << Mode::Refuse << 0 << 0 << "acme" << "Invalid handshake data" << 1;
    QTest::newRow("unknown account") << Mode::Accept << 0 << 0 << "other" << "Invalid handshake data" << 1;
    QTest::newRow("secondary refused") << Mode::Accept << 0 << 2 << "acme" << "Invalid handshake data" << 2;
}

// Each connection carries the request as its first message; an accepted answer lets the protocol
// run on both connections from a clean start, and a failed one leaves every byte it sent out of
// the frame parser. A failed main handshake never starts the secondary one.
void TestCloudInterface::handshake()
{
    QFETCH(CloudProxyStandIn::Mode, mode);
    QFETCH(int, answerBytes);
    QFETCH(int, refuseFrom);
    QFETCH(QString, account);
    QFETCH(QString, error);
    QFETCH(int, requests);

    // The proxy's behaviour is fixed before the session connects, so it holds from the first byte
    // on.
    m_proxy->mode = mode;
    m_proxy->answerBytes = answerBytes;
    m_proxy->refuseFrom = refuseFrom;
    OrvoSession session;
    QVERIFY(connectToProxy(session));
    CloudInterface cloud;
    // The connections are handed over after both are up, since the handshake has to be the first
    // thing sent on them.
    cloud.setConnections(session.connection(OrvoSession::Main), session.connection(OrvoSession::Secondary));
    const auto outcome = watch(cloud.handshake(account));
    QVERIFY(waitFinished(outcome));
    QCOMPARE(m_proxy->handshakes.size(), requests);
    // The account is passed on as given, name or guid, under the same key and with nothing beside
    // it.
    for (const QJsonObject& request : qAsConst(m_proxy->handshakes))
        QCOMPARE(request, (QJsonObject{{"account", account}}));
    QVERIFY2(!m_proxy->handshakeTexts.contains(QStringLiteral("<not JSON>")), qPrintable(m_proxy->handshakeTexts.join('|')));

    if (!error.isEmpty()) {
        QVERIFY(!outcome->success);
        QCOMPARE(outcome->error.toString(), error);
        // Anything still on its way from the proxy is in before the proxy hears from us again on
        // the connection whose handshake failed.
        const OrvoSession::ClientType failed = requests == 2 ? OrvoSession::Secondary : OrvoSession::Main;
        session.connection(failed)->sendRaw("probe");
        QTRY_VERIFY_WITH_TIMEOUT(m_proxy->afterRefusal.contains("probe"), Wait);
        // A failed handshake leaves the connection open; closing it is up to the caller.
        QCOMPARE(session.connection(failed)->connectionState(), Client::ConnectionState::Connected);
        QCOMPARE(bytesToParser(session, failed), quint64(0));
        return;
    }
    QVERIFY(outcome->success);
    QCOMPARE(outcome->result.toObject(), m_proxy->acceptedAnswer());
    // Both connections now speak the protocol with the server behind the proxy.
    session.authData()->setUser(TestServer::adminName());
    // The credentials are set before the first module sends a request, because from here on the
    // real server answers.
    session.authData()->setPass(TestServer::adminPassForm());
    QStringList guids;
    for (OrvoSession::ClientType type : {OrvoSession::Main, OrvoSession::Secondary}) {
        auto* module = session.createClient<UserClient>(type);
        QVERIFY(module);
        // The queued connection runs the lambda in the test's own event loop, so the list is not
        // changed from a connection's thread while the test reads it.
        connect(module, &UserClient::sigUserExists, this,
                [&guids](const QString& guid) { guids << guid; }, Qt::QueuedConnection);
        module->userExists(QJsonObject(), Wait);
        module->setDone();
    }
    // The same question goes over each connection, so the same guid has to arrive twice and the
    // order of the answers does not matter.
    QTRY_COMPARE_WITH_TIMEOUT(guids, (QStringList{TestServer::adminGuid(), TestServer::adminGuid()}), Wait);
    // The frame parsers saw exactly what the server sent, nothing of the proxy's answers.
    QCOMPARE(bytesToParser(session, OrvoSession::Main) + bytesToParser(session, OrvoSession::Secondary),
             quint64(m_proxy->relayedToClient));
}

// An instance made without the session's connections (as QML makes one) fails its handshake at
// once; its questions still work.
void TestCloudInterface::handshakeNeedsTheSessionsConnections()
{
    MessageCapture messages;
    CloudInterface cloud;
    // Even this immediate failure has to be reported after the call has returned, or the watcher
    // connected here would miss it.
    const auto outcome = watch(cloud.handshake(QStringLiteral("acme")));
    // 1000 ms is less than the 1500 ms handshake time-out, so passing this wait proves that the
    // failure did not come from waiting for an answer.
    QVERIFY(waitFinished(outcome, 1000));
    QVERIFY(!outcome->success);
    QVERIFY(!outcome->error.isValid());
    QVERIFY(messages.text().contains(QStringLiteral("FAIL CloudInterface not properly initialized")));
    // The proxy is running and could have answered, so an empty list shows that nothing was sent.
    QVERIFY(m_proxy->handshakes.isEmpty());
}

void TestCloudInterface::languageOfTheSessionsSettings_data()
{
    QTest::addColumn<bool>("settingsFirst");
    QTest::newRow("settings before the interface") << true;
    QTest::newRow("settings after the interface") << false;
}

// The session's interface speaks the language of the session's local settings, whichever of the
// two the session got first, and English before it has any.
void TestCloudInterface::languageOfTheSessionsSettings()
{
    QFETCH(bool, settingsFirst);
    // Declared before the session, which is given a pointer to it, so the settings are destroyed
    // after the session.
    OrvoSettings settings;
    settings.setLanguage(QStringLiteral("de"));
    OrvoSession session;
    if (settingsFirst)
        session.setSettings(&settings);
    CloudInterface* cloud = session.cloudInterface();
    if (!settingsFirst) {
        QCOMPARE(cloud->clientLanguage(), QStringLiteral("en"));
        session.setSettings(&settings);
    }
    QCOMPARE(cloud->clientLanguage(), QStringLiteral("de"));
    // A change made after the settings were attached must show as well, so the interface may not
    // keep the language it saw first.
    settings.setLanguage(QStringLiteral("en"));
    QCOMPARE(cloud->clientLanguage(), QStringLiteral("en"));
}

// The tests need an event loop but no windows, so a QCoreApplication is enough and no display is
// required.
QTEST_GUILESS_MAIN(TestCloudInterface)
#include "tst_cloudinterface.moc"
