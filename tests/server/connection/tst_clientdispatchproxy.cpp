// Routing of responses and pushes to client modules and the push subscriptions of a connection,
// fed with parsed events through the Client's own delivery; nothing goes over a network.

#include "connection/clientdispatchproxy.h"
#include "connection/clientmodule.h"
#include "connection/pusheventsclient.h"
#include "protocol/dispatchresult.h"
#include "protocol/protocolevent.h"
#include "protocol/pushevent.h"
#include "protocol/pushfactory.h"
#include "protocol/pushprotocol.h"
#include "protocol/responsefactory.h"
#include "protocol/responseprotocol.h"
#include "session/client.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace AppServer;

namespace {

// The two tag types serve as template arguments of sendRequest<TaskServer, TaskList>; no object of
// either is made here, the static functions supply the names.
struct TaskServer
{
    static QString staticName() { return QStringLiteral("TaskServer"); }
};

struct TaskList
{
    static QString staticSignature() { return QStringLiteral("TaskList"); }
};

// Writes every delivery into a log shared by all modules of a test.
class LoggingModule : public ClientModule
{
    Q_OBJECT

public:
    // The log is borrowed, not owned. The tests declare it before the modules, and since locals
    // are destroyed in reverse order it outlives the modules on the stack.
    LoggingModule(const QString& name, QStringList* log, Client* client, ClientDispatchProxy* proxy)
        : ClientModule(AuthData(), client)
        , m_name(name)
        , m_log(log)
    {
        init(proxy);
    }

    // The guid comes back through the out parameter before any answer arrives, so a test can look
    // up routes and address responses with it.
    QString request(int timeout)
    {
        QString guid;
        sendRequest<TaskServer, TaskList>(1, nullptr, &guid, timeout);
        return guid;
    }

    // Optional hook, run after the delivery has been logged, so a test can act on the proxy in the
    // middle of a delivery round.
    std::function<void()> onPush;

protected:
    void response(ResponseEvent*, int) override { *m_log << m_name + QStringLiteral(" response"); }
    // Logs the id as it arrives: module A receiving event E1 of module M, function F adds "A
    // M;F;E1".
    void pushEvent(PushEvent*, QString id) override
    {
        *m_log << m_name + QLatin1Char(' ') + id;
        if (onPush)
            onPush();
    }

private:
    QString m_name;
    QStringList* m_log;
};

// Hands out push-events clients on a connection that is down, so every subscription shows up
// as one sigNotConnected of the client that was asked.
struct PushClientFactory
{
    explicit PushClientFactory(Client* client, bool available = true)
        : client(client)
        , available(available)
    {
    }

    Client* client;
    bool available;
    // Counts refused calls too, so it can run ahead of the subscriptions: one call with available
    // false gives 1 and 0.
    int calls = 0;
    int subscriptions = 0;
    // A QPointer turns null when its client is deleted, which lets a test check the release
    // without owning the clients.
    QList<QPointer<PushEventsClient>> made;

    // The counters live in this object and the lambda keeps its address, so the tests pass the
    // factory through std::ref; a copy held by the proxy would count where no test looks.
    PushEventsClient* operator()()
    {
        ++calls;
        if (!available)
            return nullptr;
        auto* pushClient = new PushEventsClient(AuthData(), client);
        QObject::connect(pushClient, &ClientModule::sigNotConnected, [this] { ++subscriptions; });
        made << pushClient;
        return pushClient;
    }
};

// Calls the slot by name over a direct connection, so the new state is in force on return. If the
// slot is missing or its argument differs, invokeMethod returns false and the check fails.
void setConnected(Client* client, bool connected)
{
    const auto state = connected ? QAbstractSocket::ConnectedState : QAbstractSocket::UnconnectedState;
    QVERIFY(QMetaObject::invokeMethod(client, "onSocketStateChanged", Qt::DirectConnection,
                                      Q_ARG(QAbstractSocket::SocketState, state)));
}

void flush()
{
    QCoreApplication::processEvents();
    // processEvents() does not deliver deferred deletions, so they are sent explicitly; the pass
    // after it runs whatever the deletions posted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void deliverPush(Client* client, const QString& module, const QString& function, const QString& event)
{
    ProtocolEvent* push = PushFactory::build(event, EventTarget(module, function), {})->createEvent(nullptr);
    QVERIFY(push->parse());
    client->onDispatch(push);
}

void deliverResponse(Client* client, const QString& guid)
{
    DispatchResult result;
    // The guid ties the response to its request, so it has to be the one that request() returned.
    result.requestGuid = guid;
    result.setResponseCode(DispatchResult::OK);
    ProtocolEvent* event = ResponseFactory::build(&result)->createEvent(nullptr);
    QVERIFY(event->parse());
    client->onDispatch(event);
}

// Same module;function;event form that modules get from deliverPush(): the parts M, F and E1 match
// a registration under P1.
const QString P1 = QStringLiteral("M;F;E1");
const QString P2 = QStringLiteral("M;F;E2");

} // namespace

class TestClientDispatchProxy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pushRoutingAndFirstSubscription_data();
    void pushRoutingAndFirstSubscription();
    void requestRoutes();
    void modulesMayCallBackDuringDelivery();
    void resubscriptionAfterReconnect();
    void renewalWithoutPushClientKeepsTheIds();
};

// The second row shows that routing does not depend on a subscription: without a push client the
// deliveries are the same.
void TestClientDispatchProxy::pushRoutingAndFirstSubscription_data()
{
    QTest::addColumn<bool>("available");
    QTest::newRow("push client") << true;
    QTest::newRow("no push client") << false;
}

// Every registration is delivered to, newest first; only the first listener subscribes.
void TestClientDispatchProxy::pushRoutingAndFirstSubscription()
{
    QFETCH(bool, available);
    Client client;
    PushClientFactory factory{ &client, available };
    ClientDispatchProxy proxy(std::ref(factory), &client);
    QStringList log;
    LoggingModule a(QStringLiteral("A"), &log, &client, &proxy);
    LoggingModule b(QStringLiteral("B"), &log, &client, &proxy);

    // A registers before and after B. The repeated registration stays an entry of its own, so
    // newest first gives A, B, A.
    a.listenToPushEvent(P1);
    b.listenToPushEvent(P1);
    a.listenToPushEvent(P1);
    flush();
    // One call for three listeners, also in the row where it returned nullptr: the second and
    // third listener do not try again.
    QCOMPARE(factory.calls, 1);
    QCOMPARE(factory.subscriptions, available ? 1 : 0);
    QCOMPARE(proxy.isSubscribed(P1), available);
    for (const auto& pushClient : qAsConst(factory.made))
        QVERIFY(pushClient.isNull()); // released with setDone() once nothing is pending

    deliverPush(&client, QStringLiteral("M"), QStringLiteral("F"), QStringLiteral("E1"));
    deliverPush(&client, QStringLiteral("M"), QStringLiteral("F"), QStringLiteral("nobody"));
    QCOMPARE(log, (QStringList{ "A M;F;E1", "B M;F;E1", "A M;F;E1" }));
}

// A timed-out request loses its route at once, an answered one keeps it until its module goes.
void TestClientDispatchProxy::requestRoutes()
{
    Client client;
    // While disconnected, a request would fail on submission instead of staying pending.
    setConnected(&client, true);
    PushClientFactory factory{ &client };
    ClientDispatchProxy proxy(std::ref(factory), &client);
    QStringList log;
    auto* a = new LoggingModule(QStringLiteral("A"), &log, &client, &proxy);
    LoggingModule b(QStringLiteral("B"), &log, &client, &proxy);
    QSignalSpy timeout(a, &ClientModule::sigTimeout);

    const QString late = a->request(50);
    const QString answered = a->request(60000);
    flush();
    // B joins the route of a request it did not send and, being newest, comes first.
    proxy.registerClientModule(&b, late, ClientDispatchProxy::RegisterRequest);
    QCOMPARE(proxy.routesFor(late), (QList<ClientModule*>{ &b, a }));
    QVERIFY(timeout.wait(5000));
    // The timeout takes out A's own entry and leaves B's in place.
    QCOMPARE(proxy.routesFor(late), QList<ClientModule*>{ &b });
    // The route still leads to B, but B has no such request pending, so nothing is logged.
    deliverResponse(&client, late);

    deliverResponse(&client, answered);
    // The repeated answer still finds A's route but no pending request, so A logs once.
    deliverResponse(&client, answered);
    QCOMPARE(log, QStringList{ "A response" });
    QCOMPARE(proxy.routesFor(answered), QList<ClientModule*>{ a });
    delete a;
    QVERIFY(proxy.routesFor(answered).isEmpty());
    QCOMPARE(factory.calls, 0);
}

// A module's handler may register with the proxy and delete another module that is still to
// be delivered to.
void TestClientDispatchProxy::modulesMayCallBackDuringDelivery()
{
    Client client;
    PushClientFactory factory{ &client };
    ClientDispatchProxy proxy(std::ref(factory), &client);
    QStringList log;
    // C listens first and is therefore delivered to last; it lives on the heap so that A's handler
    // can delete it before its turn.
    auto* c = new LoggingModule(QStringLiteral("C"), &log, &client, &proxy);
    LoggingModule b(QStringLiteral("B"), &log, &client, &proxy);
    LoggingModule a(QStringLiteral("A"), &log, &client, &proxy);
    c->listenToPushEvent(P1);
    b.listenToPushEvent(P1);
    a.listenToPushEvent(P1);
    a.onPush = [&] {
        a.listenToPushEvent(P2);
        delete c;
    };

    deliverPush(&client, QStringLiteral("M"), QStringLiteral("F"), QStringLiteral("E1"));
    // C is gone when its turn comes, so the round has to skip it rather than call a stale pointer.
    QCOMPARE(log, (QStringList{ "A M;F;E1", "B M;F;E1" }));
    QCOMPARE(proxy.routesFor(P2), QList<ClientModule*>{ &a });
    QCOMPARE(proxy.routesFor(P1), (QList<ClientModule*>{ &a, &b }));
}

// After a reconnect every push id that still has a listener is subscribed again, whichever
// module first caused its subscription; an id whose listeners are all gone is subscribed anew
// by its next listener; a logout forgets everything.
void TestClientDispatchProxy::resubscriptionAfterReconnect()
{
    Client client;
    PushClientFactory factory{ &client };
    ClientDispatchProxy proxy(std::ref(factory), &client);
    QStringList log;
    auto* first = new LoggingModule(QStringLiteral("first"), &log, &client, &proxy);
    auto* gone = new LoggingModule(QStringLiteral("gone"), &log, &client, &proxy);
    LoggingModule later(QStringLiteral("later"), &log, &client, &proxy);
    first->listenToPushEvent(P1);
    gone->listenToPushEvent(P2);
    later.listenToPushEvent(P1);
    delete first;
    delete gone;
    flush();
    // Both subscriptions go out although the modules that caused them were deleted before the
    // flush; the second listener of P1 added none.
    QCOMPARE(factory.subscriptions, 2);

    proxy.renewSubscriptions(); // nothing stored yet: no push client made
    QCOMPARE(factory.calls, 2);

    Q_EMIT client.sigDisconnected();
    // P2 is not stored, because its one listener has been deleted.
    QCOMPARE(proxy.pendingResubscriptions(), QSet<QString>{ P1 });
    proxy.renewSubscriptions();
    flush();
    QCOMPARE(factory.calls, 3);
    QCOMPARE(factory.subscriptions, 3);
    proxy.renewSubscriptions(); // kept for the next reconnect
    flush();
    QCOMPARE(factory.subscriptions, 4);

    LoggingModule newcomer(QStringLiteral("newcomer"), &log, &client, &proxy);
    newcomer.listenToPushEvent(P2);
    newcomer.listenToPushEvent(P1);
    flush();
    QCOMPARE(factory.subscriptions, 5); // P2 only

    // Drops the routes along with the stored ids, so a module that is still alive has to listen
    // again; that makes the sixth subscription.
    proxy.clearPendingResubscriptions();
    QVERIFY(proxy.pendingResubscriptions().isEmpty());
    QVERIFY(proxy.routesFor(P1).isEmpty());
    QVERIFY(!proxy.isSubscribed(P1));
    proxy.renewSubscriptions();
    // Still the five calls made so far: two first listens, two renewals and the newcomer's P2.
    QCOMPARE(factory.calls, 5);
    later.listenToPushEvent(P1);
    flush();
    QCOMPARE(factory.subscriptions, 6);
}

void TestClientDispatchProxy::renewalWithoutPushClientKeepsTheIds()
{
    Client client;
    PushClientFactory factory{ &client };
    ClientDispatchProxy proxy(std::ref(factory), &client);
    QStringList log;
    LoggingModule listener(QStringLiteral("listener"), &log, &client, &proxy);
    listener.listenToPushEvent(P1);
    Q_EMIT client.sigDisconnected();

    factory.available = false;
    proxy.renewSubscriptions();
    // The second call returned nullptr. P1 has to stay stored, or the next renewal would have
    // nothing to subscribe.
    QCOMPARE(factory.calls, 2);
    QCOMPARE(proxy.pendingResubscriptions(), QSet<QString>{ P1 });

    factory.available = true;
    proxy.renewSubscriptions();
    flush();
    // One from the first listen and one from the successful renewal; the refused renewal adds
    // none.
    QCOMPARE(factory.subscriptions, 2);
}

// The include below is needed because classes with Q_OBJECT are defined in this source file
// itself.
QTEST_GUILESS_MAIN(TestClientDispatchProxy)
#include "tst_clientdispatchproxy.moc"
