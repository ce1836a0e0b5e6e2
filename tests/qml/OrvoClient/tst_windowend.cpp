// The window ends in order whatever is open in it: the program ends its window as the fixture
// does (ClientRun::closeWindow), also when the desktop session ends the program with a dialog or
// a popup still open.

#include "support/accountusers.h"
#include "support/testserver.h"
#include "support/windowfixture.h"

class tst_WindowEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void endsWithSomethingOpen_data();
    void endsWithSomethingOpen();

private:
    TestServer m_server;
};

void tst_WindowEnd::initTestCase()
{
    QVERIFY(m_server.start());
    QVERIFY(!AccountUsers::createUser(m_server.server()->database(), QStringLiteral("rosa"), QStringLiteral("pw-rosa"),
                                      {QStringLiteral("login"), QStringLiteral("write_task"), QStringLiteral("write_project"),
                                       QStringLiteral("write_user")})
                 .isEmpty());
}

void tst_WindowEnd::endsWithSomethingOpen_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QString>("opened");
    QTest::newRow("Neuer Termin") << "nav.calendar" << "calendar.new" << "eventDialog";
    QTest::newRow("Feedback") << "nav.tasks" << "shell.feedback" << "feedback.dialog";
    QTest::newRow("Neues Board") << "nav.boards" << "boards.create" << "boards.boardDialog";
    QTest::newRow("Einstellungen der Benutzersuche") << "nav.users" << "userFinder.settings"
                                                     << "userFinder.settingsDialog";
}

void tst_WindowEnd::endsWithSomethingOpen()
{
    QFETCH(QString, page);
    QFETCH(QString, opener);
    QFETCH(QString, opened);
    auto fixture = std::make_unique<WindowFixture>();
    QVERIFY(fixture->open());
    QVERIFY(fixture->logInNetwork(m_server.port(), m_server.certificate().certificate(), QStringLiteral("rosa"),
                                  QStringLiteral("pw-rosa")));
    fixture->click(page);
    QTRY_VERIFY_WITH_TIMEOUT(fixture->item(opener) && fixture->item(opener)->isEnabled(), 10000);
    fixture->click(opener);
    QVERIFY(fixture->waitUntilOpened(opened));
    // Ended as the program ends it on SIGTERM: the window first, then the connections.
    fixture.reset();
    // What the end handed on is done with: a crash would come here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(200);
}

QTEST_MAIN(tst_WindowEnd)
#include "tst_windowend.moc"
