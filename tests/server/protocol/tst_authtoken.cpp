/*
 * Checks what an AuthToken takes from its surroundings, what it copies and when two tokens count
 * as the same login. A token made by a RequestEvent reaches its session through that event's
 * ProtocolHub, while a module id is looked up by name in the shared ModulePropMapper. Assignment
 * and copyAccess() then move different parts of a token. The matching test is driven by a table:
 * Qt Test runs it once for each row of its data function, with one cached token and one newly
 * requested token.
 */
#include "functions/servermodule.h"
#include "protocol/authtoken.h"
#include "protocol/modulepropmapper.h"
#include "protocol/protocolhub.h"
#include "protocol/requestevent.h"
#include "session/session.h"

#include <QTest>

using namespace AppServer;

namespace {

// Gives the mapper test a concrete module with a fixed name. The id it registers is the one
// inherited from ServerModule.
class NamedModule : public ServerModule
{
    Q_OBJECT

public:
    void createFunctions() override {}
    QString name() const override { return QStringLiteral("AuthTokenTestModule"); }
};

// Sets the three values that identify a login and leaves the access state alone, so a test that
// needs a granted token calls setAccessGranted() itself.
void fill(AuthToken& token, const QString& user, const QString& userGuid, const QString& pass)
{
    token.setUser(user);
    token.setUserGuid(userGuid);
    token.setPass(pass);
}

} // namespace

class TestAuthToken : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sessionComesFromTheEventsHubAndIsGuarded();
    void moduleIdComesFromTheMapper();
    void assignmentCopiesStringsAndAccessOnly();
    void copyAccess();
    void matchRequested_data();
    void matchRequested();
};

void TestAuthToken::sessionComesFromTheEventsHubAndIsGuarded()
{
    QObject owner;
    // The parent is a plain QObject, not a request event, so there is no hub to take a session
    // from.
    AuthToken plain(&owner);
    QVERIFY(!plain.session());
    QVERIFY(!plain.isAccessGranted());

    ProtocolHub hub;
    // On the heap, so that the test can end the session while hub, event and token still exist.
    auto* session = new Session;
    hub.setSession(session);
    RequestEvent event(nullptr, &hub);
    AuthToken* token = event.authToken();
    QCOMPARE(token->parent(), &event);
    QCOMPARE(token->session(), session);

    // The token outlives the session here and must then report null. A plain stored pointer would
    // still compare as non-null and leave callers with a dangling address.
    delete session;
    QVERIFY(!token->session());
    QVERIFY(!event.session());

    RequestEvent withoutHub(nullptr, nullptr);
    QVERIFY(!withoutHub.authToken()->session());
}

void TestAuthToken::moduleIdComesFromTheMapper()
{
    AuthToken token;
    token.setModuleName(QStringLiteral("NeverRegisteredModule"));
    // 0 is the answer for a name without a registration.
    QCOMPARE(token.moduleId(), 0);

    NamedModule module;
    ModulePropMapper::instance()->registerModule(module.name(), qint32(module.id()));
    token.setModuleName(module.name());
    QCOMPARE(token.moduleId(), int(module.id()));
    // Without this check the comparison above would also pass if the module's own id were 0, which
    // would look the same as an unregistered name.
    QVERIFY(token.moduleId() != 0);
}

void TestAuthToken::assignmentCopiesStringsAndAccessOnly()
{
    ProtocolHub hub;
    Session session;
    hub.setSession(&session);
    RequestEvent event(nullptr, &hub);

    // The source has no event as parent and so no session. Its seven strings all differ, so a
    // field copied into the wrong place shows up in the list comparison.
    AuthToken source;
    source.setUser(QStringLiteral("ann"));
    source.setUserGuid(QStringLiteral("{u}"));
    source.setPass(QStringLiteral("h1"));
    source.setModuleName(QStringLiteral("M"));
    source.setFunctionName(QStringLiteral("F"));
    source.setRequestGuid(QStringLiteral("{r}"));
    source.setEventId(QStringLiteral("e"));
    source.setAccessGranted();

    AuthToken* target = event.authToken();
    *target = source;
    QCOMPARE(QStringList({ target->user(), target->userGuid(), target->pass(), target->moduleName(),
                           target->functionName(), target->requestGuid(), target->eventId() }),
             QStringList({ "ann", "{u}", "h1", "M", "F", "{r}", "e" }));
    QVERIFY(target->isAccessGranted());
    // Session and parent still belong to the target's own event. Taking them from the source would
    // have cut the token off from its request.
    QCOMPARE(target->session(), &session);
    QCOMPARE(target->parent(), &event);

    // The other way round the session is not handed over either.
    AuthToken copy;
    copy = *target;
    QVERIFY(!copy.session());
    QVERIFY(copy.isAccessGranted());
    // The copy is still granted from the assignment before, so this also proves that a denial
    // overwrites an earlier grant.
    source.setAccessDenied();
    copy = source;
    QVERIFY(!copy.isAccessGranted());
}

void TestAuthToken::copyAccess()
{
    AuthToken granted;
    fill(granted, QStringLiteral("ann"), QStringLiteral("{u}"), QStringLiteral("h1"));
    granted.setAccessGranted();

    AuthToken token;
    // The request carries the guid in the user name field and leaves the guid field empty.
    // copyAccess() has to fill in both from the granted token.
    fill(token, QStringLiteral("{u}"), QString(), QStringLiteral("h1"));
    token.copyAccess(granted);
    QVERIFY(token.isAccessGranted());
    QCOMPARE(token.user(), QStringLiteral("ann"));   // the login name replaces the guid
    QCOMPARE(token.userGuid(), QStringLiteral("{u}"));
    QCOMPARE(token.pass(), QStringLiteral("h1"));

    AuthToken refused;
    fill(refused, QStringLiteral("bob"), QString(), QStringLiteral("x"));
    // A refused source withdraws the access but leaves the names alone: "bob" does not replace
    // "ann".
    token.copyAccess(refused);
    QVERIFY(!token.isAccessGranted());
    QCOMPARE(token.user(), QStringLiteral("ann"));
    QCOMPARE(token.userGuid(), QStringLiteral("{u}"));
}

void TestAuthToken::matchRequested_data()
{
    // The cached token C and the new token R; a cached token holds a user guid only when it
    // was granted.
    QTest::addColumn<QString>("cachedUser");
    QTest::addColumn<QString>("cachedGuid");
    QTest::addColumn<QString>("cachedPass");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("userGuid");
    QTest::addColumn<QString>("pass");
    QTest::addColumn<bool>("match");

    const QString guid = QStringLiteral("{0d3a4b8e-9a57-3c2d-1e0f-4a5b6f1c2b1e}");
    const QString none;

    // Values run in column order: three for the cached token, three for the requested one, then
    // the expected result.
    QTest::newRow("granted: same name and password") << "ann" << guid << "h1" << "ann" << none << "h1" << true;
    QTest::newRow("granted: same name, other password") << "ann" << guid << "h1" << "ann" << none << "h2" << false;
    QTest::newRow("granted: guid as user name") << "ann" << guid << "h1" << guid << none << "h1" << true;
    QTest::newRow("granted: guid as user name, other password") << "ann" << guid << "h1" << guid << none << "h2" << false;
    // The user name "x" matches nothing, so the equal guids alone identify the user.
    QTest::newRow("granted: same user guid") << "ann" << guid << "h1" << "x" << guid << "h1" << true;
    QTest::newRow("granted: other user, same password") << "ann" << guid << "h1" << "bob" << none << "h1" << false;
    QTest::newRow("granted: empty user name") << "ann" << guid << "h1" << "" << none << "h1" << false;

    // Refused tokens have no user guid; only the same name lets the passwords decide.
    QTest::newRow("refused: same name, same password") << "ann" << none << "h1" << "ann" << none << "h1" << true;
    QTest::newRow("refused: same name, other password") << "ann" << none << "h1" << "ann" << none << "h2" << false;
    QTest::newRow("refused: other user, same password") << "ann" << none << "h1" << "bob" << none << "h1" << false;
    QTest::newRow("refused: other user, other password") << "ann" << none << "wrong" << "bob" << none << "right" << false;
    QTest::newRow("refused: empty user name against a name") << "ann" << none << "h1" << "" << none << "h1" << false;
    // Two empty names count as the same name, so a repeated anonymous request still matches its
    // cached refusal.
    QTest::newRow("refused empty name, repeated") << "" << none << "h1" << "" << none << "h1" << true;
    QTest::newRow("null and empty names are equal") << QString() << QStringLiteral("") << "h1" << "" << none << "h1" << true;
    QTest::newRow("null and empty passwords are equal") << "ann" << none << QString() << "ann" << none << "" << true;
}

void TestAuthToken::matchRequested()
{
    QFETCH(QString, cachedUser);
    QFETCH(QString, cachedGuid);
    QFETCH(QString, cachedPass);
    QFETCH(QString, user);
    QFETCH(QString, userGuid);
    QFETCH(QString, pass);
    QFETCH(bool, match);

    AuthToken cached;
    fill(cached, cachedUser, cachedGuid, cachedPass);
    // Keeps the rule stated at the table: a row with a cached guid stands for a granted token, a
    // row without one for a refused token.
    if (!cachedGuid.isEmpty())
        cached.setAccessGranted();
    AuthToken requested;
    fill(requested, user, userGuid, pass);
    // The call goes from the cached token to the requested one. The rows do not test the opposite
    // direction.
    QCOMPARE(cached.matchRequested(requested), match);
}

QTEST_GUILESS_MAIN(TestAuthToken)
#include "tst_authtoken.moc"
