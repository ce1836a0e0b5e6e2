// The client's connections as the program runs them: an OrvoSession with its two connections in
// their own threads, client modules made on them, requests sent from the test's thread, and a
// real TLS (or secure WebSocket) server on 127.0.0.1 on the other side.

#include "session/orvosession.h"

#include "connection/clientdispatchproxy.h"
#include "connection/clientmodule.h"
#include "connection/clientstreamsender.h"
#include "protocol/dispatchresult.h"
#include "protocol/eventdata.h"
#include "protocol/eventtarget.h"
#include "protocol/pushevent.h"
#include "protocol/requestfactory.h"
#include "protocol/responseevent.h"
#include "session/client.h"
#include "support/messagecapture.h"
#include "support/testcertificate.h"
#include "support/testprotocolserver.h"
#include "support/webaccountstandin.h"
#include "web/sslconfiguration.h"

#include <QCryptographicHash>
#include <QFile>
#include <QPointer>
#include <QSemaphore>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <utility>

using namespace AppServer;

namespace {

const QString Host = QStringLiteral("127.0.0.1");
const QString PushEventName = QStringLiteral("Changed");
// Built during static initialisation from PushEventName, so it has to stay below it. watch()
// compares incoming push ids with it, and the restart test looks for it among the pending
// subscriptions.
const QString PushId = PushEvent::makeId(TestEchoServer::staticName(), TestEchoFunction::staticSignature(), PushEventName);

// The client side of TestEchoServer.
class EchoClient : public ClientModule
{
    Q_OBJECT

public:
    // The numbers come back through sigTimeout and end up in expected texts: "m timeout 1" is Slow
    // and "m timeout 0" is Echo. Renumbering them breaks failedRequests().
    enum Function
    {
        Echo = 0,
        Slow = 1
    };

    EchoClient(const AuthData& auth, Client* client)
        : ClientModule(auth, client)
    {
    }

    // Any thread; the new request's guid.
    QString echo(const QString& text, int timeout = DefaultTimeout)
    {
        const QList<EventData> params{EventData(QStringLiteral("text"), text)};
        QString requestId;
        // The call fills requestId with the new request's guid. response() reports the same guid
        // as event->id(), which lets a test match an answer to its question.
        sendRequest<TestEchoServer, TestEchoFunction>(Echo, &params, &requestId, timeout);
        return requestId;
    }

    // Module's thread: the request is handed to the connection in this call, not posted.
    void echoInThisCall(const QString& text)
    {
        const QList<EventData> params{EventData(QStringLiteral("text"), text)};
        QString requestId;
        RequestProtocol* request = RequestFactory::build(
            EventTarget(TestEchoServer::staticName(), TestEchoFunction::staticSignature()), *auth(), params, requestId);
        // With Qt::DirectConnection the connection takes the request inside this call. That is why
        // the method has to run in the module's own thread, unlike echo().
        queueRequest(this, bindRequest(this, request, requestId, Echo, DefaultTimeout), Qt::DirectConnection);
    }

    // delay travels to the server as a parameter, while timeout limits the client's wait. A delay
    // above the timeout makes the request time out before its answer is there.
    QString slow(const QString& text, int delay, int timeout)
    {
        const QList<EventData> params{EventData(QStringLiteral("text"), text),
                                      EventData(QStringLiteral("delay"), delay)};
        QString requestId;
        sendRequest<TestEchoServer, TestSlowFunction>(Slow, &params, &requestId, timeout);
        return requestId;
    }

Q_SIGNALS:
    void sigEchoed(QString requestId, QString text);
    void sigPushed(QString pushId, QString value);

protected:
    // The function number is ignored, so an answer to slow() that got through would be reported as
    // an echo as well. failedRequests() relies on this when it checks that the late guid has no
    // answer.
    void response(ResponseEvent* event, int) override
    {
        Q_EMIT sigEchoed(event->id(), event->param(QStringLiteral("echo")).value.toString());
    }

    void pushEvent(PushEvent* event, QString id) override
    {
        Q_EMIT sigPushed(id, event->param(QStringLiteral("value")).value.toString());
    }
};

// An OrvoSession with the server's credentials and what its connections report, counted in
// the test's thread.
class ClientSide
{
public:
    struct Reports
    {
        int connected = 0;
        int disconnected = 0;
        int failed = 0;
    };

    explicit ClientSide(const QList<QSslCertificate>& trusted)
    {
        // Set before any connect. A test that needs other credentials replaces them on the session
        // before it calls connectTls().
        session.authData()->setUser(QStringLiteral("user"));
        session.authData()->setPass(QStringLiteral("pass"));
        session.setTrustedCertificates(trusted);
        for (OrvoSession::ClientType type : {OrvoSession::Main, OrvoSession::Secondary}) {
            Client* connection = session.connection(type);
            // The lambdas keep a pointer into the reports array, so the counters must stay at one
            // address for as long as the connections can report.
            Reports* counted = &reports[type];
            // m_context lives in the thread that built this object, so signals from a connection's
            // thread are queued to it. The counters are therefore touched by one thread and need
            // no lock, but they only move while that thread's event loop runs, as it does inside
            // qWaitFor().
            QObject::connect(connection, &Client::sigConnected, &m_context, [counted] { ++counted->connected; });
            QObject::connect(connection, &Client::sigDisconnected, &m_context, [counted] { ++counted->disconnected; });
            QObject::connect(connection, &Client::sigConnectionFailed, &m_context, [counted] { ++counted->failed; });
        }
    }

    Client* connection(OrvoSession::ClientType type) { return session.connection(type); }

    // Connects both connections over TLS; true once both report sigConnected.
    bool connectTls(quint16 port)
    {
        // The counts from before the call are kept so that a reconnect waits for a new signal.
        // After a server restart both are already 1, and the wait ends when both reach 2.
        const int main = reports[OrvoSession::Main].connected;
        const int secondary = reports[OrvoSession::Secondary].connected;
        connection(OrvoSession::Main)->connectToHostSsl(Host, port);
        connection(OrvoSession::Secondary)->connectToHostSsl(Host, port);
        return QTest::qWaitFor([&] {
            return reports[OrvoSession::Main].connected > main && reports[OrvoSession::Secondary].connected > secondary;
        });
    }

    // Both connections went down once more than they did before.
    bool waitForLoss(int before)
    {
        return QTest::qWaitFor([&] {
            return lost(OrvoSession::Main) > before && lost(OrvoSession::Secondary) > before;
        });
    }
    // A connection can end as disconnected or as failed. Adding both lets the tests wait for a
    // loss without knowing which of the two is reported.
    int lost(OrvoSession::ClientType type) const { return reports[type].disconnected + reports[type].failed; }

    // Receiver of the queued counting calls. Qt discards calls still posted to an object when it
    // is destroyed, so none runs later on counters that are gone.
    QObject m_context;
    OrvoSession session;
    // Indexed directly by ClientType, so Main and Secondary have to be 0 and 1.
    Reports reports[2];
};

// Comparing digests keeps a failed QCOMPARE readable: it prints 64 hex digits rather than the
// content.
QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// A pattern that shows misplaced or repeated chunks.
QByteArray patternBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // i * 7 alone would repeat every 251 bytes; i / 65535 shifts the pattern by one more in each
    // further block. Byte 65534 is 161 and byte 65535 is 169, a step of 8 instead of 7, so a block
    // put in the place of its neighbour differs. The loop also fills every byte of the
    // uninitialised array.
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 65535) % 251);
    return bytes;
}

enum class Failure { ServerStopped, SlowAnswer, CredentialsRefused };

} // namespace

// Lets the enum travel through the data tables with addColumn() and QFETCH. The macro specialises
// a Qt template, so it has to stand outside the anonymous namespace and ahead of the first use.
Q_DECLARE_METATYPE(Failure)
Q_DECLARE_METATYPE(OrvoSession::ClientType)

class TestClientConnection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds these slots by name: initTestCase() runs once, init() before every test
    // function and every data row, and a slot ending in _data fills the table for the slot named
    // before the suffix.
    void initTestCase();
    void init();

    void trustDecidesTheHandshake();
    void requestLeavesBeforeItsThreadTurnsAgain();
    void failedRequests_data();
    void failedRequests();
    void pushSubscriptionsAcrossARestart_data();
    void pushSubscriptionsAcrossARestart();
    void uploadOwnsItsConnection_data();
    void uploadOwnsItsConnection();
    void secureWebSocket_data();
    void secureWebSocket();
    void refusedWebSocketOpening_data();
    void refusedWebSocketOpening();

private:
    // Records what module reports, in the test's thread, as "<name> <what>"; answers also by
    // request guid.
    void watch(EchoClient* module, const QString& name);
    void watch(ClientStreamSender* sender, const QString& name);
    // For tests in which reports from different threads may arrive in any order; the expected
    // lists have to be sorted too.
    QStringList sortedEvents() const;

    // Holds the certificate files and the upload files, and removes them when the test object
    // goes.
    QTemporaryDir m_dir;
    TestCertificate m_certificate;
    // Filled by the lambdas of watch() in the test's thread and read there, so no lock is needed.
    // It grows only while the event loop runs.
    QStringList m_events;
    QHash<QString, QString> m_answers; // request guid -> "<name> <text>"
};

void TestClientConnection::initTestCase()
{
    // Queued signals look up their argument types by name, so the pointer type is registered under
    // its full name, namespace included, before a connection's thread can emit one.
    qRegisterMetaType<DispatchResult*>("AppServer::DispatchResult*");
    // A skip or a failed check in initTestCase() keeps all the test functions from running, so
    // none of them needs to ask whether the certificate exists.
    if (!TestCertificate::opensslAvailable())
        QSKIP("openssl is needed to make the test certificate");
    QVERIFY(m_dir.isValid());
    QVERIFY(m_certificate.create(m_dir.path()));
    // Goes into the shared instance before any server starts; the tests hand no configuration to
    // TestProtocolServer themselves. The client's trust is separate and is set per session.
    SslConfiguration::instance()->setSslConfiguration(m_certificate.serverConfiguration());
}

void TestClientConnection::init()
{
    m_events.clear();
    m_answers.clear();
}

void TestClientConnection::watch(EchoClient* module, const QString& name)
{
    // createClient() can return null, as trustDecidesTheHandshake() shows; the check leaves this
    // helper before it would connect to a null sender.
    QVERIFY(module);
    // The test object is the receiver, so the lambda runs in the test's thread although the module
    // emits from its own. The name is captured by value because the connection outlives this call.
    connect(module, &EchoClient::sigEchoed, this, [this, name](const QString& requestId, const QString& text) {
        m_events << name + QStringLiteral(" echo ") + text;
        m_answers.insert(requestId, name + QLatin1Char(' ') + text);
    });
    connect(module, &EchoClient::sigPushed, this, [this, name](const QString& id, const QString& value) {
        // A push with an unexpected id gets a text of its own, so the comparison with an expected
        // list fails instead of hiding the mix-up.
        m_events << name + (id == PushId ? QStringLiteral(" push ") : QStringLiteral(" push of another id ")) + value;
    });
    connect(module, &ClientModule::sigTimeout, this,
            [this, name](int function) { m_events << name + QStringLiteral(" timeout %1").arg(function); });
    connect(module, &ClientModule::sigNotConnected, this, [this, name] { m_events << name + QStringLiteral(" not connected"); });
    connect(module, &ClientModule::sigError, this, [this, name] { m_events << name + QStringLiteral(" error"); });
    // Comes in addition to the specific report: a timeout yields both "timeout" and "any error",
    // which is why each failed request has two entries in the expected lists.
    connect(module, &ClientModule::sigAnyRequestError, this, [this, name] { m_events << name + QStringLiteral(" any error"); });
}

void TestClientConnection::watch(ClientStreamSender* sender, const QString& name)
{
    connect(sender, &ClientStreamSender::sigDone, this, [this, name] { m_events << name + QStringLiteral(" done"); });
    connect(sender, &ClientStreamSender::sigIncomplete, this,
            [this, name] { m_events << name + QStringLiteral(" incomplete"); });
}

QStringList TestClientConnection::sortedEvents() const
{
    // Sorts a copy; m_events keeps the order of arrival, which the subscription test compares
    // directly.
    QStringList events = m_events;
    events.sort();
    return events;
}

// The server's certificate is self-signed: only a client that trusts it gets through, and then
// every answer reaches the module that asked, on either connection.
void TestClientConnection::trustDecidesTheHandshake()
{
    TestProtocolServer server;
    QVERIFY(server.start());
    ClientSide client({});
    client.connection(OrvoSession::Main)->connectToHostSsl(Host, server.port());
    // The handshake fails without any trusted certificate, and the loss is reported exactly once.
    // Only Main was asked to connect, so only its counter is looked at.
    QVERIFY(QTest::qWaitFor([&] { return client.lost(OrvoSession::Main) == 1; }));
    QCOMPARE(client.reports[OrvoSession::Main].connected, 0);
    QCOMPARE(server.connectionCount(), 0);
    // The session hands out no module for a connection that did not come up.
    QVERIFY(!client.session.createClient<EchoClient>(OrvoSession::Main));

    // The same session takes the new trust for its next connect, so the earlier failure does not
    // have to be cleared first.
    client.session.setTrustedCertificates({m_certificate.certificate()});
    QVERIFY(client.connectTls(server.port()));
    // The client may report its connection before the server has counted it, so this is waited for
    // rather than compared at once.
    QTRY_COMPARE(server.connectionCount(), 2);
    EchoClient* first = client.session.createClient<EchoClient>(OrvoSession::Main);
    EchoClient* second = client.session.createClient<EchoClient>(OrvoSession::Main);
    EchoClient* third = client.session.createClient<EchoClient>(OrvoSession::Secondary);
    watch(first, QStringLiteral("first"));
    watch(second, QStringLiteral("second"));
    watch(third, QStringLiteral("third"));
    const QString one = first->echo(QStringLiteral("eins"));
    const QString two = second->echo(QStringLiteral("zwei"));
    const QString three = third->echo(QStringLiteral("drei"));
    // The two connections answer independently, so the order of the three events is open. The test
    // waits for their number and then compares by guid. An error report would also count as an
    // event, but the comparison of m_answers would then fail.
    QTRY_COMPARE(m_events.size(), 3);
    const QHash<QString, QString> expected{{one, QStringLiteral("first eins")},
                                           {two, QStringLiteral("second zwei")},
                                           {three, QStringLiteral("third drei")}};
    QCOMPARE(m_answers, expected);
    QCOMPARE(server.count(QStringLiteral("TestEcho.Echo")), 3);
}

// The connection's thread writes a request of its own at once: the server has it while that
// thread is still busy in the call that asked.
void TestClientConnection::requestLeavesBeforeItsThreadTurnsAgain()
{
    TestProtocolServer server;
    QVERIFY(server.start());
    ClientSide client({m_certificate.certificate()});
    QVERIFY(client.connectTls(server.port()));
    EchoClient* module = client.session.createClient<EchoClient>(OrvoSession::Main);
    watch(module, QStringLiteral("m"));

    // Shared with the halted call, which may still be leaving tryAcquire() when the test ends.
    const auto served = std::make_shared<QSemaphore>();
    // The module lives in another thread, so the lambda is posted there and this call returns at
    // once.
    QMetaObject::invokeMethod(module, [module, served] {
        module->echoInThisCall(QStringLiteral("now"));
        // Holds the thread inside the call. A write put off until the next turn of its event loop
        // could not happen while this waits.
        served->tryAcquire(1, 20000);
    });
    // The limit of 3 seconds is well below the 20 seconds of the halted call, so a request seen
    // here has left while the thread was still held.
    const bool arrived = QTest::qWaitFor([&server] { return server.count(QStringLiteral("TestEcho.Echo")) == 1; }, 3000);
    // Released before the result is checked; otherwise a failed check would leave the connection's
    // thread blocked for the rest of its 20 seconds.
    served->release();
    QVERIFY(arrived);
    // The thread can read the answer only now that it is free again.
    QTRY_VERIFY(m_events.contains(QStringLiteral("m echo now")));
}

void TestClientConnection::failedRequests_data()
{
    QTest::addColumn<Failure>("failure");
    // Compared with sortedEvents(), so each list has to be written in sorted order. The server's
    // log is compared as it was written, in order of arrival.
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("serverLog");
    // Without a connection the request fails as "not connected" instead of running into its
    // timeout, and nothing reaches the restarted log of the server.
    QTest::newRow("server stopped") << Failure::ServerStopped
                                    << QStringList{QStringLiteral("m any error"), QStringLiteral("m not connected")}
                                    << QStringList{};
    // The late answer reaches the client before the next one and is dropped there.
    QTest::newRow("answer too late") << Failure::SlowAnswer
                                     << QStringList{QStringLiteral("m any error"), QStringLiteral("m echo next"),
                                                    QStringLiteral("m timeout 1")}
                                     << QStringList{QStringLiteral("TestEcho.Slow"), QStringLiteral("TestEcho.Echo")};
    // The server logs the denial, while the module sees no answer and reports a timeout for
    // function 0, Echo.
    QTest::newRow("credentials refused") << Failure::CredentialsRefused
                                         << QStringList{QStringLiteral("m any error"), QStringLiteral("m timeout 0")}
                                         << QStringList{QStringLiteral("denied TestEcho.Echo")};
}

void TestClientConnection::failedRequests()
{
    QFETCH(Failure, failure);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, serverLog);
    const int timeout = 300;
    TestProtocolServer server;
    QVERIFY(server.start());
    ClientSide client({m_certificate.certificate()});
    // The connection itself still comes up with a wrong password; the refusal shows only when a
    // request is made.
    if (failure == Failure::CredentialsRefused)
        client.session.authData()->setPass(QStringLiteral("wrong"));
    QVERIFY(client.connectTls(server.port()));
    EchoClient* module = client.session.createClient<EchoClient>(OrvoSession::Main);
    watch(module, QStringLiteral("m"));

    switch (failure) {
    case Failure::ServerStopped:
        server.stop();
        // The request must be made after the client has noticed the loss. Sent earlier, it could
        // still go out on the old connection and end in another report.
        QVERIFY(client.waitForLoss(0));
        module->echo(QStringLiteral("lost"), timeout);
        break;
    case Failure::SlowAnswer: {
        // The answer is due after 900 ms but the client waits only 300 ms, so the timeout comes
        // first.
        const QString late = module->slow(QStringLiteral("late"), 3 * timeout, timeout);
        QTRY_VERIFY(m_events.contains(QStringLiteral("m timeout 1")));
        // Echo is sent only after the server has logged Slow, which fixes the order of the two log
        // entries.
        QTRY_COMPARE(server.count(QStringLiteral("TestEcho.Slow")), 1);
        module->echo(QStringLiteral("next"), timeout);
        QTRY_VERIFY(m_events.contains(QStringLiteral("m echo next")));
        QVERIFY(!m_answers.contains(late));
        break;
    }
    case Failure::CredentialsRefused:
        module->echo(QStringLiteral("refused"), timeout);
        QTRY_VERIFY(m_events.contains(QStringLiteral("m timeout 0")));
        break;
    }
    // The switch waits for one specific report at most; "any error" may arrive a little later, so
    // the full list is waited for.
    QTRY_COMPARE(sortedEvents(), expected);
    QCOMPARE(server.log(), serverLog);
}

void TestClientConnection::pushSubscriptionsAcrossARestart_data()
{
    QTest::addColumn<bool>("firstListenerGone");
    QTest::addColumn<QStringList>("renewed");
    // The order within the list counts, as it is compared with m_events unsorted: the module that
    // began to listen last hears the push first.
    QTest::newRow("both listeners stay") << false
                                         << QStringList{QStringLiteral("second push 2"), QStringLiteral("first push 2")};
    QTest::newRow("first subscriber gone") << true << QStringList{QStringLiteral("second push 2")};
}

// Two modules share one subscription; it outlives a server restart once the session renews it.
void TestClientConnection::pushSubscriptionsAcrossARestart()
{
    QFETCH(bool, firstListenerGone);
    QFETCH(QStringList, renewed);
    TestProtocolServer server;
    QVERIFY(server.start());
    const quint16 port = server.port();
    ClientSide client({m_certificate.certificate()});
    QVERIFY(client.connectTls(port));
    // Becomes null once the module is destroyed, which the row without the first listener waits
    // for.
    QPointer<EchoClient> first = client.session.createClient<EchoClient>(OrvoSession::Main);
    EchoClient* second = client.session.createClient<EchoClient>(OrvoSession::Main);
    watch(first, QStringLiteral("first"));
    watch(second, QStringLiteral("second"));
    const EventTarget target(TestEchoServer::staticName(), TestEchoFunction::staticSignature());
    const auto value = [](const QString& text) { return QList<EventData>{EventData(QStringLiteral("value"), text)}; };

    first->listenToPushEvent(PushId);
    second->listenToPushEvent(PushId);
    // Two modules listen, but the server sees a single subscribe request.
    QTRY_COMPARE(server.log(), QStringList{QStringLiteral("pushEvents.subscribe")});
    // The server delivers once, and the client passes that one push to both modules: publish()
    // returns 1 and two events follow.
    QCOMPARE(server.publish(PushEventName, target, value(QStringLiteral("1"))), 1);
    QTRY_COMPARE(m_events.size(), 2);
    QCOMPARE(m_events, (QStringList{QStringLiteral("second push 1"), QStringLiteral("first push 1")}));
    QCOMPARE(server.publish(QStringLiteral("Unheard"), target), 0);

    if (firstListenerGone) {
        // The module belongs to another thread, so it is deleted there by its event loop. Waiting
        // for the null pointer makes sure it is gone before the server stops.
        first->deleteLater();
        QTRY_VERIFY(first.isNull());
    }
    server.stop();
    QVERIFY(client.waitForLoss(0));
    // The lost subscription is kept as pending even when the module that asked first is gone,
    // because the second one still listens.
    QCOMPARE(client.session.dispatchProxy(OrvoSession::Main)->pendingResubscriptions(), QSet<QString>{PushId});

    QVERIFY(server.start(port));
    QCOMPARE(server.port(), port);
    QVERIFY(client.connectTls(port));
    // The new server knows nothing of the old subscription.
    QCOMPARE(server.publish(PushEventName, target, value(QStringLiteral("lost"))), 0);
    // Log and events start afresh so that the checks below see the renewal alone.
    server.clearLog();
    m_events.clear();
    // Reconnecting does not renew anything by itself, as the push that reached nobody has just
    // shown; this call sends the pending subscriptions.
    client.session.dispatchProxy(OrvoSession::Main)->renewSubscriptions();
    QTRY_COMPARE(server.log(), QStringList{QStringLiteral("pushEvents.subscribe")});
    QCOMPARE(server.publish(PushEventName, target, value(QStringLiteral("2"))), 1);
    QTRY_COMPARE(m_events.size(), renewed.size());
    QCOMPARE(m_events, renewed);

    second->echo(QStringLiteral("wieder"));
    QTRY_VERIFY(m_events.contains(QStringLiteral("second echo wieder")));
    // The echo was a full round trip after the renewal, so a second subscribe request sent in the
    // meantime would be in the log by now.
    QCOMPARE(server.count(QStringLiteral("pushEvents.subscribe")), 1);
}

void TestClientConnection::uploadOwnsItsConnection_data()
{
    QTest::addColumn<OrvoSession::ClientType>("type");
    QTest::newRow("secondary") << OrvoSession::Secondary;
    // Here the upload, the request and the push all share one connection; in the other row the
    // push comes in on Main while Secondary is busy.
    QTest::newRow("main, where the pushes arrive") << OrvoSession::Main;
}

// A 1 MB upload arrives intact; a rival upload is refused; a request made meanwhile waits for
// the end of the upload and a push sent meanwhile still arrives.
void TestClientConnection::uploadOwnsItsConnection()
{
    QFETCH(OrvoSession::ClientType, type);
    const QString uploadId = QStringLiteral("{00000000-0000-0000-0000-0000000000a1}");
    const QString rivalId = QStringLiteral("{00000000-0000-0000-0000-0000000000b2}");
    TestProtocolServer server;
    QVERIFY(server.start());
    ClientSide client({m_certificate.certificate()});
    QVERIFY(client.connectTls(server.port()));
    EchoClient* listener = client.session.createClient<EchoClient>(OrvoSession::Main);
    EchoClient* requester = client.session.createClient<EchoClient>(type);
    watch(listener, QStringLiteral("listener"));
    watch(requester, QStringLiteral("requester"));
    listener->listenToPushEvent(PushId);
    QTRY_COMPARE(server.count(QStringLiteral("pushEvents.subscribe")), 1);

    const QByteArray content = patternBytes(1024 * 1024);
    // The directory is shared by all rows, so the type in the name gives each row its own file.
    const QString path = m_dir.filePath(QStringLiteral("upload-%1").arg(int(type)));
    QFile written(path);
    QVERIFY(written.open(QIODevice::WriteOnly));
    QCOMPARE(written.write(content), qint64(content.size()));
    written.close();
    // Each sender gets a file object of its own and with it its own read position.
    auto openFile = [&path] {
        auto* file = new QFile(path);
        file->open(QIODevice::ReadOnly);
        return file;
    };

    // Both senders live in the connection's thread, as the file client makes them.
    Client* connection = client.connection(type);
    auto* upload = new ClientStreamSender(uploadId, connection, openFile());
    auto* rival = new ClientStreamSender(rivalId, connection, openFile());
    watch(upload, QStringLiteral("upload"));
    watch(rival, QStringLiteral("rival"));
    // Qt lets an object be moved only from the thread it currently lives in, so the test's thread
    // does it, before send() starts any work.
    upload->moveToThread(connection->thread());
    rival->moveToThread(connection->thread());

    // The rival and the request start from the connection's thread right after the first chunk,
    // while the upload surely holds the lock: fifteen more chunks wait for write reports.
    std::atomic<bool> lockedWhileAsking{false};
    bool asked = false;
    connect(upload, &ClientStreamSender::xferDoneChanged, upload, [&, upload, rival] {
        // exchange() returns the old value: false on the first progress report, which goes on, and
        // true on each later one, which leaves here. The rival and the request therefore start
        // once.
        if (std::exchange(asked, true))
            return;
        lockedWhileAsking = connection->lockedChannel() == upload->channelId();
        rival->send();
        requester->echo(QStringLiteral("meanwhile"));
    }, Qt::DirectConnection);
    int pushedTo = -1;
    server.setStreamStartedHandler([&](const QString& id) {
        // Only the real upload triggers the push, at the moment the server sees its stream begin,
        // so the push is sent while the upload is under way.
        if (id == uploadId)
            pushedTo = server.publish(PushEventName, EventTarget(TestEchoServer::staticName(), TestEchoFunction::staticSignature()),
                                      {EventData(QStringLiteral("value"), QStringLiteral("meanwhile"))});
    });

    // Has to exist before send(), so that the rival's message about the lock is caught.
    MessageCapture messages;
    upload->send();
    // One event each for the push, the echo, the refused rival and the finished upload.
    QTRY_COMPARE(m_events.size(), 4);
    QCOMPARE(sortedEvents(), (QStringList{QStringLiteral("listener push meanwhile"), QStringLiteral("requester echo meanwhile"),
                                          QStringLiteral("rival incomplete"), QStringLiteral("upload done")}));
    QVERIFY(lockedWhileAsking);
    QCOMPARE(pushedTo, 1);
    QCOMPARE(messages.lines().filter(QStringLiteral("could not lock channel")).size(), 1);

    QVERIFY(server.streamDone(uploadId));
    QCOMPARE(server.stream(uploadId).size(), content.size());
    QCOMPARE(sha256(server.stream(uploadId)), sha256(content));
    QVERIFY(!server.streamDone(rivalId));
    // The order is the proof that the request waited: it was made after the first chunk, yet the
    // server logs it behind the stream. The rival leaves no entry.
    QCOMPARE(server.log(), (QStringList{QStringLiteral("pushEvents.subscribe"), QStringLiteral("stream ") + uploadId,
                                        QStringLiteral("TestEcho.Echo")}));
    // Zero means that no channel holds the lock, so the upload has given the connection back.
    QCOMPARE(connection->lockedChannel(), quint64(0));
}

void TestClientConnection::secureWebSocket_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::newRow("trusted certificate") << true;
    QTest::newRow("untrusted certificate") << false;
}

void TestClientConnection::secureWebSocket()
{
    QFETCH(bool, trusted);
    TestProtocolServer server;
    QVERIFY(server.startWeb());
    ClientSide client(trusted ? QList<QSslCertificate>{m_certificate.certificate()} : QList<QSslCertificate>{});
    Client* connection = client.connection(OrvoSession::Main);
    connection->connectToHostWeb(Host, server.webPort());
    // Ends on either outcome, so the row without trust does not have to wait until a time limit
    // runs out.
    QVERIFY(QTest::qWaitFor([&] {
        return client.reports[OrvoSession::Main].connected + client.lost(OrvoSession::Main) > 0;
    }));
    QCOMPARE(client.reports[OrvoSession::Main].connected, trusted ? 1 : 0);
    if (!trusted)
        return;

    EchoClient* module = client.session.createClient<EchoClient>(OrvoSession::Main);
    watch(module, QStringLiteral("m"));
    // The umlaut makes sure that text outside ASCII survives the way to the server and back.
    const QString requestId = module->echo(QStringLiteral("über wss"));
    QTRY_COMPARE(m_events, QStringList{QStringLiteral("m echo über wss")});
    QCOMPARE(m_answers.value(requestId), QStringLiteral("m über wss"));
    QCOMPARE(server.log(), QStringList{QStringLiteral("TestEcho.Echo")});
}

void TestClientConnection::refusedWebSocketOpening_data()
{
    QTest::addColumn<bool>("listening"); // false: nothing listens at the port
    QTest::addColumn<Client::ConnectionFailure>("failure");
    QTest::newRow("refused, the line kept open") << true << Client::ConnectionFailure::Refused;
    QTest::newRow("nothing listens") << false << Client::ConnectionFailure::Unreachable;
}

// A peer that answers the WebSocket opening with anything but the upgrade ends the connect at
// once as refused, although it keeps the line open; a port where nothing listens is unreachable.
void TestClientConnection::refusedWebSocketOpening()
{
    QFETCH(bool, listening);
    QFETCH(Client::ConnectionFailure, failure);
    WebAccountStandIn peer;
    peer.files = {{QStringLiteral("/"), QByteArray()}};
    // A WebSocket opening succeeds only with status 101, so a 403 is a plain refusal.
    peer.getStatus = 403;
    QVERIFY(peer.startTls(m_certificate.serverConfiguration()));
    quint16 port = quint16(peer.baseUrl().port());
    if (!listening) {
        // Listening briefly makes the system choose a free port. The server closes at the end of
        // this block, so the number stays known while nobody listens there.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        port = closed.serverPort();
    }
    ClientSide client({m_certificate.certificate()});
    Client* connection = client.connection(OrvoSession::Main);
    QList<Client::ConnectionFailure> failures;
    connect(connection, &Client::sigConnectionFailed, this,
            [&failures](Client::ConnectionFailure reported) { failures << reported; });
    connection->connectToHostWeb(Host, port);
    // Comparing the whole list also shows that the failure is reported once and with no second
    // reason.
    QTRY_COMPARE(failures, QList<Client::ConnectionFailure>{failure});
    QCOMPARE(client.reports[OrvoSession::Main].connected, 0);
    // A connect that never succeeded counts as failed, not as disconnected.
    QCOMPARE(client.reports[OrvoSession::Main].disconnected, 0);
    // The listening peer got exactly one request, so the client did not try again after the
    // refusal.
    QCOMPARE(peer.received.size(), listening ? 1 : 0);
}

// Runs the tests under a QCoreApplication, whose event loop delivers the queued reports, with no
// display needed. The moc include after it is required because classes with Q_OBJECT are defined
// in this source file.
QTEST_GUILESS_MAIN(TestClientConnection)
#include "tst_clientconnection.moc"
