/*
 * Checks which push events reach which connection, from the subscribe request to the delivery
 * decision. Requests run through a real dispatcher into the push-events module, whose static
 * functions keep the subscriptions filed by module address together with the user who subscribed.
 * A push is then matched by its id "module;function;event" and by its recipient list, unless an
 * authenticator registered for that id decides otherwise. Both the subscription table and the
 * authenticator registry are shared by the whole process, so initTestCase must register the
 * UserModified authenticator before the delivery tests run.
 */
#include "core/sessionthread.h"
#include "functions/dispatcher.h"
#include "protocol/authdata.h"
#include "protocol/authtoken.h"
#include "protocol/dispatchresult.h"
#include "protocol/eventdata.h"
#include "protocol/eventtarget.h"
#include "protocol/protocolhub.h"
#include "protocol/pushevent.h"
#include "protocol/pushfactory.h"
#include "protocol/pushprotocol.h"
#include "protocol/requestfactory.h"
#include "protocol/requestprotocol.h"
#include "push/authusermodified.h"
#include "push/pushauthenticator.h"
#include "push/pushauthregistry.h"
#include "push/pusheventsserver.h"
#include "push/pusheventsubscribe.h"
#include "push/pusheventunsubscribe.h"
#include "session/authcache.h"
#include "session/session.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

using namespace AppServer;

namespace {

// Fixed guids are enough: users matter here only as text compared with recipient lists, and no
// database stands behind them.
const QString UserA = QStringLiteral("{aaaaaaaa-0000-0000-0000-000000000001}");
const QString UserB = QStringLiteral("{bbbbbbbb-0000-0000-0000-000000000002}");
const QString UserC = QStringLiteral("{cccccccc-0000-0000-0000-000000000003}");

// One connection's side of the pipeline: a session thread with the push-events module
// registered, a session logged in as some user, and a hub that hands requests that session.
class Connection
{
public:
    // The thread takes over the module, so module stays a plain pointer. The user is set before
    // any request, because a subscription records who is logged in at that moment.
    explicit Connection(const QString& userGuid)
        : m_session(new Session(static_cast<SessionThread*>(nullptr)))
        , m_thread(new SessionThread)
    {
        module = new PushEventsServer;
        m_thread->registerModule(module);
        m_hub.setSession(m_session.get());
        setUser(userGuid);
    }

    // Replaces the token cached in the session, so that later requests on this connection run as
    // the new user. No login takes place.
    void setUser(const QString& userGuid)
    {
        AuthToken token;
        token.setUserGuid(userGuid);
        token.setAccessGranted();
        m_session->authCache()->setCachedToken(&token, QStringLiteral("digest"));
    }

    // Dispatches a request to the module's function with parameters in the given order
    // ("moduleName", "functionName", "eventName"); a null text leaves that parameter out.
    DispatchResult* request(const QString& function, const QStringList& idParts)
    {
        static const QStringList names = {QStringLiteral("moduleName"), QStringLiteral("functionName"),
                                          QStringLiteral("eventName")};
        QList<EventData> params;
        for (int i = 0; i < names.size(); ++i) {
            // value(i) gives a null string past the end, so a short list leaves parameters out
            // just as an explicit QString() does. An empty but non-null text is sent as a
            // parameter.
            if (!idParts.value(i).isNull())
                params.append(EventData(names.at(i), idParts.at(i)));
        }
        QString guid;
        RequestProtocol* protocol = RequestFactory::build(EventTarget(PushEventsServer::staticName(), function),
                                                          AuthData(QStringLiteral("u"), QStringLiteral("p")),
                                                          params, guid);
        // The event is held in m_events, so it outlives this call and is deleted with the
        // connection.
        m_events.emplace_back(protocol->createEvent(&m_hub));
        ProtocolEvent* event = m_events.back().get();
        if (!event->parse())
            return nullptr;
        // The spy must exist before onDispatch(), which is called directly and is expected to emit
        // its signal before it returns. Anything but exactly one signal counts as failure and
        // gives a null result.
        QSignalSpy dispatched(m_thread->dispatcher(), &Dispatcher::sigDispatched);
        m_thread->dispatcher()->onDispatch(event);
        if (dispatched.count() != 1)
            return nullptr;
        // The result is the signal's second argument. It can be taken out of the QVariant because
        // initTestCase registers the pointer type.
        return dispatched.at(0).at(1).value<DispatchResult*>();
    }

    // Ends the connection: its thread takes the module with it.
    void close() { m_thread.reset(); }

    // Owned by the thread. After close() it points to a destroyed object and may serve only as a
    // key into the subscription table.
    PushEventsServer* module = nullptr;

private:
    // Members are destroyed in reverse order: the events first, then the thread with its module,
    // then the session, and last the hub that the events were created with.
    ProtocolHub m_hub;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<SessionThread> m_thread;
    std::vector<std::unique_ptr<ProtocolEvent>> m_events;
};

// A received push of module;function;event, addressed to recipients when given.
std::unique_ptr<PushEvent> makePush(const QStringList& idParts, const QStringList* recipients = nullptr)
{
    PushProtocol* protocol = PushFactory::build(idParts.value(2), EventTarget(idParts.value(0), idParts.value(1)), {});
    if (recipients)
        protocol->setRecipients(*recipients);
    std::unique_ptr<PushEvent> push(static_cast<PushEvent*>(protocol->createEvent(nullptr)));
    push->parse();
    return push;
}

// Global because a Qt message handler is a plain function and cannot carry an object.
QStringList g_log;

// Takes messages of every type and passes none on, so warnings are not printed either while a
// capture is active.
void captureMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_log.append(message);
}

// Collects the debug output while it lives.
class LogCapture
{
public:
    // Clears what an earlier capture left. Two captures at once would share g_log, so only one
    // should be alive at a time.
    LogCapture() : m_previous(qInstallMessageHandler(captureMessage)) { g_log.clear(); }
    // Puts the former handler back even when a failing check leaves the test early.
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    int count(const QString& prefix) const
    {
        int n = 0;
        for (const QString& line : qAsConst(g_log))
            n += line.startsWith(prefix) ? 1 : 0;
        return n;
    }

private:
    QtMessageHandler m_previous;
};

} // namespace

class TestPushSubscriptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void requestsSubscribeAndUnsubscribe_data();
    void requestsSubscribeAndUnsubscribe();
    void subscribingTwiceKeepsOneWithTheLatestUser();
    void endingAConnectionDropsOnlyItsSubscriptions();
    void deliveryCheck_data();
    void deliveryCheck();
    void registryKeepsTheFirstRegistration();
};

// QSignalSpy stores signal arguments as QVariants, which needs both pointer types registered by
// name. The authenticator registered here is what the two UserModified rows of deliveryCheck
// depend on.
void TestPushSubscriptions::initTestCase()
{
    qRegisterMetaType<ProtocolEvent*>("ProtocolEvent*");
    qRegisterMetaType<DispatchResult*>("DispatchResult*");
    PushAuthRegistry::instance()->registerAuthenticator<AuthUserModified>(
        PushEvent::makeId(QStringLiteral("UserServer"), QStringLiteral("UserSetProperties"),
                          QStringLiteral("UserModified")));
}

// QStringLiteral("") is empty but not null, so it is sent and yields the id ";;". QString() is
// null, so the event name is left out and the id comes back empty.
void TestPushSubscriptions::requestsSubscribeAndUnsubscribe_data()
{
    QTest::addColumn<QStringList>("idParts");
    QTest::addColumn<QString>("eventId");
    QTest::newRow("full id") << QStringList{QStringLiteral("UserServer"), QStringLiteral("UserSetProperties"),
                                            QStringLiteral("UserCreated")}
                             << QStringLiteral("UserServer;UserSetProperties;UserCreated");
    QTest::newRow("empty parts are kept") << QStringList{QStringLiteral(""), QStringLiteral(""), QStringLiteral("")}
                                          << QStringLiteral(";;");
    QTest::newRow("missing event name") << QStringList{QStringLiteral("TaskServer"), QStringLiteral("TaskList"), QString()}
                                        << QString();
}

void TestPushSubscriptions::requestsSubscribeAndUnsubscribe()
{
    QFETCH(QStringList, idParts);
    QFETCH(QString, eventId);
    Connection connection(UserA);
    QCOMPARE(PushEventsServer::staticName(), QStringLiteral("pushEvents"));
    QCOMPARE(PushEventsServer::staticId(), qint32(connection.module->id()));
    QCOMPARE(connection.module->server()->moduleById(PushEventsServer::staticId()), connection.module);
    const auto push = makePush(idParts);

    DispatchResult* result = connection.request(PushEventSubscribe::staticSignature(), idParts);
    QVERIFY(result);
    QCOMPARE(result->responseCode, DispatchResult::OK);
    QCOMPARE(result->data(QStringLiteral("eventId")).value.toString(), eventId);
    // Holds for the incomplete request as well: it is answered with OK and takes up an entry under
    // the empty id.
    QCOMPARE(PushEventsServer::subscriptionCount(connection.module), 1);
    // Only a complete id can match a push; the empty id of an incomplete request never does.
    QCOMPARE(PushEventsServer::isSubscribed(connection.module, push.get(), nullptr), !eventId.isEmpty());

    // The same parts give the same id, so the entry under the empty id can be removed this way
    // too.
    result = connection.request(PushEventUnsubscribe::staticSignature(), idParts);
    QVERIFY(result);
    QCOMPARE(result->responseCode, DispatchResult::OK);
    QCOMPARE(result->data(QStringLiteral("eventId")).value.toString(), eventId);
    QCOMPARE(PushEventsServer::subscriptionCount(connection.module), 0);
    QVERIFY(!PushEventsServer::isSubscribed(connection.module, push.get(), nullptr));
}

// A second subscription to the same id updates the entry and adds none, so a single unsubscribe is
// enough to end it.
void TestPushSubscriptions::subscribingTwiceKeepsOneWithTheLatestUser()
{
    const QStringList id = {QStringLiteral("TaskServer"), QStringLiteral("TaskList"), QStringLiteral("Twice")};
    Connection connection(UserA);
    QVERIFY(connection.request(PushEventSubscribe::staticSignature(), id));
    connection.setUser(UserB);
    QVERIFY(connection.request(PushEventSubscribe::staticSignature(), id));
    QCOMPARE(PushEventsServer::subscriptionCount(connection.module), 1);

    // The second subscription recorded the connection's new user.
    const QStringList toA = {UserA};
    const QStringList toB = {UserB};
    // The stored user cannot be read directly, so it is found out by addressing: a push for B
    // alone gets through, one for A alone does not.
    QVERIFY(PushEventsServer::isSubscribed(connection.module, makePush(id, &toB).get(), nullptr));
    QVERIFY(!PushEventsServer::isSubscribed(connection.module, makePush(id, &toA).get(), nullptr));

    QVERIFY(connection.request(PushEventUnsubscribe::staticSignature(), id));
    QCOMPARE(PushEventsServer::subscriptionCount(connection.module), 0);
    QVERIFY(!PushEventsServer::isSubscribed(connection.module, makePush(id).get(), nullptr));
}

// The first and second connection share user and id, so only the module's address tells their
// subscriptions apart. Ending the first must leave the second's in place.
void TestPushSubscriptions::endingAConnectionDropsOnlyItsSubscriptions()
{
    const QStringList modified = {QStringLiteral("TaskServer"), QStringLiteral("TaskSetProperties"),
                                  QStringLiteral("TaskModified")};
    const QStringList created = {QStringLiteral("TaskServer"), QStringLiteral("TaskCreate"),
                                 QStringLiteral("TaskCreated")};
    // Two connections of the same user, and a third that drops its only subscription itself.
    Connection first(UserA);
    Connection second(UserA);
    Connection third(UserA);
    QVERIFY(first.request(PushEventSubscribe::staticSignature(), modified));
    QVERIFY(first.request(PushEventSubscribe::staticSignature(), created));
    QVERIFY(second.request(PushEventSubscribe::staticSignature(), modified));
    QVERIFY(third.request(PushEventSubscribe::staticSignature(), created));
    QVERIFY(third.request(PushEventUnsubscribe::staticSignature(), created));
    const PushEventsServer* firstModule = first.module;
    const auto push = makePush(modified);

    // Created after the subscribe and unsubscribe requests, so that only messages from ending
    // connections are counted.
    LogCapture log;
    first.close();
    // One message although two subscriptions go: it is written once for the connection and not for
    // each id.
    QCOMPARE(log.count(QStringLiteral("Unsubscribing from")), 1);
    // The address now serves only as a key: the table holds nothing for it any more.
    QCOMPARE(PushEventsServer::subscriptionCount(firstModule), 0);
    QVERIFY(PushEventsServer::isSubscribed(second.module, push.get(), nullptr));
    QCOMPARE(PushEventsServer::subscriptionCount(second.module), 1);

    // A module without subscriptions is no longer watched.
    third.close();
    // Still 1: the third connection had already dropped its subscription, so its end writes no
    // further message.
    QCOMPARE(log.count(QStringLiteral("Unsubscribing from")), 1);
}

// addressed tells whether the push carries a list at all, which separates "no list" from "empty
// list". With UserA subscribed, an empty list delivers nothing, while the row without a list
// delivers even to UserC. UserModified reaches unlisted subscribers because of the authenticator
// registered in initTestCase.
void TestPushSubscriptions::deliveryCheck_data()
{
    QTest::addColumn<QString>("eventName");
    QTest::addColumn<bool>("addressed");
    QTest::addColumn<QStringList>("recipients");
    QTest::addColumn<QString>("subscriber");
    QTest::addColumn<bool>("delivered");

    const QString created = QStringLiteral("UserCreated");
    const QString modified = QStringLiteral("UserModified");
    const QStringList ab = {UserA, UserB};
    QTest::newRow("no list: every subscriber") << created << false << QStringList() << UserC << true;
    QTest::newRow("listed subscriber A") << created << true << ab << UserA << true;
    QTest::newRow("listed subscriber B") << created << true << ab << UserB << true;
    QTest::newRow("unlisted subscriber C") << created << true << ab << UserC << false;
    QTest::newRow("empty list: nobody") << created << true << QStringList() << UserA << false;
    QTest::newRow("UserModified: unlisted too") << modified << true << ab << UserC << true;
    QTest::newRow("UserModified: empty list") << modified << true << QStringList() << UserC << true;
}

void TestPushSubscriptions::deliveryCheck()
{
    QFETCH(QString, eventName);
    QFETCH(bool, addressed);
    QFETCH(QStringList, recipients);
    QFETCH(QString, subscriber);
    QFETCH(bool, delivered);

    const QStringList id = {QStringLiteral("UserServer"), QStringLiteral("UserSetProperties"), eventName};
    // The table needs only a module address and a user, so no connection or request is set up
    // here.
    PushEventsServer module;
    PushEventsServer::subscribe(&module, PushEvent::makeId(id.at(0), id.at(1), id.at(2)), subscriber);
    const auto push = makePush(id, addressed ? &recipients : nullptr);
    QCOMPARE(push->hasRecipientList(), addressed);
    QCOMPARE(PushEventsServer::isSubscribed(&module, push.get(), nullptr), delivered);

    // Another id of the same module and function is not subscribed.
    const QStringList other = {id.at(0), id.at(1), QStringLiteral("UserDeleted")};
    QVERIFY(!PushEventsServer::isSubscribed(&module, makePush(other).get(), nullptr));
    // Without an id this removes whatever the module subscribed to. It runs before the local
    // module goes away, so the shared table is left without an entry for its address.
    PushEventsServer::unsubscribe(&module);
    QVERIFY(!PushEventsServer::isSubscribed(&module, push.get(), nullptr));
}

void TestPushSubscriptions::registryKeepsTheFirstRegistration()
{
    PushAuthRegistry* registry = PushAuthRegistry::instance();
    QCOMPARE(registry, PushAuthRegistry::instance());
    // Used by no other test, since a registration stays in the shared registry for the rest of the
    // run.
    const QString id = QStringLiteral("TaskServer;TaskList;FirstWins");
    // An id without a registration still gets an authenticator, one shared object for such ids,
    // and not null.
    PushAuthenticator* fallback = registry->authenticatorForEvent(id);
    QVERIFY(fallback);
    QVERIFY(!dynamic_cast<AuthUserModified*>(fallback));
    QCOMPARE(registry->authenticatorForEvent(QStringLiteral("never;registered;")), fallback);

    int created = 0;
    registry->registerAuthenticator(id, [&created]() -> PushAuthenticator* {
        ++created;
        return new AuthUserModified;
    });
    // Both later registrations, by type and by factory, must be ignored. The plain
    // PushAuthenticator they offer could be told from the first one by the cast below.
    registry->registerAuthenticator<PushAuthenticator>(id);
    registry->registerAuthenticator(id, [&created]() {
        ++created;
        return new PushAuthenticator;
    });
    // Checked before the first lookup of the registered id: the first factory has already run
    // during registration, and the third one was not called at all.
    QCOMPARE(created, 1);
    PushAuthenticator* registered = registry->authenticatorForEvent(id);
    QVERIFY(dynamic_cast<AuthUserModified*>(registered));
    // The same object again, so a lookup does not build a new authenticator.
    QCOMPARE(registry->authenticatorForEvent(id), registered);
    QCOMPARE(registry->authenticatorForEvent(QStringLiteral("never;registered;")), fallback);
}

QTEST_GUILESS_MAIN(TestPushSubscriptions)
#include "tst_pushsubscriptions.moc"
