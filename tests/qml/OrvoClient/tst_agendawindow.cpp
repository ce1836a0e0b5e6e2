// The agenda page as a user meets it: the administrator sees their own events, picks a colleague
// in the page's user picker and sees that colleague's instead, clears the choice and is back at
// their own; a colleague without events shows the empty state in place of the list. A user
// without the right to read other agendas is told so.

#include "support/desktopsession.h"
#include "support/privateuserfolders.h"
#include "support/serverpeer.h"
#include "support/sqlrows.h"
#include "support/taskaccount.h"
#include "support/testserver.h"
#include "support/testserversetup.h"
#include "support/windowfixture.h"

#include <QLocale>
#include <QQuickItem>
#include <QUuid>

#include <tuple>

class tst_AgendaWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void pageFollowsPickedColleague();
    void colleaguesAgendaNeedsTheRight();
    void pagesByMonthsAndBackToToday();

private:
    // Saves an event of an hour named name into user's own calendar, days from today at 10:00
    // local time, through the user's own session; false when the server did not take it.
    bool saveEvent(const QString& user, const QString& name, int days);
    // The row of the live event of that name on its local day; empty when there is none.
    QString rowOf(const QString& name) const;
    // Logged in as user with the agenda page shown; false when a step failed.
    bool openAgenda(WindowFixture& fixture, const QString& user);
    // Picks the user in the page's picker.
    static bool pick(WindowFixture& fixture, const QString& user);
    bool shows(WindowFixture& fixture, const QString& name) const;

    TestServer m_server;
    TaskAccount m_account;
    QTemporaryDir m_dir;
};

void tst_AgendaWindow::initTestCase()
{
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    QVERIFY(m_server.prepare());
    QVERIFY(TestServerSetup::accountDatabase(m_server, m_account));
    QVERIFY(m_server.start());
    QVERIFY(saveEvent(TestServer::adminName(), QStringLiteral("Verwaltung"), 2));
    QVERIFY(saveEvent(QStringLiteral("gina"), QStringLiteral("Ginas Planung"), 3));
    QVERIFY(saveEvent(QStringLiteral("aberg"), QStringLiteral("Annas Abnahme"), 4));
}

bool tst_AgendaWindow::saveEvent(const QString& user, const QString& name, int days)
{
    DesktopSession session;
    session.useAccount(m_server, user, TaskAccount::password());
    if (!session.login())
        return false;
    const QDateTime start(QDate::currentDate().addDays(days), QTime(10, 0));
    const QVariantMap calendar{{"guid", QUuid::createUuid().toString()}, {"class", "currentUser"}, {"name", user}};
    const QVariantMap event{{"guid", QString()},
                            {"calendar", calendar},
                            {"name", name},
                            {"start", start.toUTC().toString(Qt::ISODate)},
                            {"end", start.addSecs(3600).toUTC().toString(Qt::ISODate)}};
    return ServerPeer::askOn(session.session, QStringLiteral("CalendarServer"), QStringLiteral("CalendarSaveEvent"),
                             {{"tgtEvent", event}, {"srcEvent", QVariantMap()}})
               .code
        == 0;
}

QString tst_AgendaWindow::rowOf(const QString& name) const
{
    // The names are the test's own, safe in the statement.
    const QStringList found = SqlRows::shell(
        m_server.server()->config()->m_dbLocation,
        QStringLiteral("SELECT e.guid || '/' || s.field_value FROM entity_data e"
                       " JOIN types_entity t ON t.id = e.entity_type AND t.entity_type = 'event'"
                       " JOIN field_name_data n ON n.entity_id = e.entity_id"
                       " JOIN field_startdate_data s ON s.entity_id = e.entity_id"
                       " WHERE e.deleted = 0 AND n.field_value = '%1'").arg(name));
    if (found.size() != 1)
        return QString();
    QDateTime start = QDateTime::fromString(found.first().section('/', 1), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    start.setTimeSpec(Qt::UTC);
    return QStringLiteral("agenda.event.%1.%2")
        .arg(start.toLocalTime().date().toString(Qt::ISODate), found.first().section('/', 0, 0));
}

bool tst_AgendaWindow::pick(WindowFixture& fixture, const QString& user)
{
    fixture.type(QStringLiteral("agenda.user.field"), user);
    const QString entry = QStringLiteral("agenda.user.user.") + user;
    if (!QTest::qWaitFor([&] { return fixture.isOpen(entry); }, 10000))
        return false;
    fixture.click(entry);
    return QTest::qWaitFor([&] { return !fixture.isOpen(QStringLiteral("agenda.user.popup")); });
}

bool tst_AgendaWindow::shows(WindowFixture& fixture, const QString& name) const
{
    return fixture.isOpen(rowOf(name));
}

bool tst_AgendaWindow::openAgenda(WindowFixture& fixture, const QString& user)
{
    if (!fixture.open())
        return false;
    fixture.window()->resize(1200, 900);
    const QString password = user == TestServer::adminName() ? TestServer::adminPassword() : TaskAccount::password();
    if (!fixture.logInNetwork(m_server.port(), m_server.certificate().certificate(), user, password))
        return false;
    fixture.click(QStringLiteral("nav.agenda"));
    return QTest::qWaitFor([&] { return fixture.item(QStringLiteral("agenda.page")) != nullptr; }, 10000);
}

void tst_AgendaWindow::pageFollowsPickedColleague()
{
    // The administrator may read every agenda.
    WindowFixture fixture;
    QVERIFY(openAgenda(fixture, TestServer::adminName()));
    QTRY_VERIFY_WITH_TIMEOUT(shows(fixture, QStringLiteral("Verwaltung")), 10000);
    QCOMPARE(fixture.text(rowOf(QStringLiteral("Verwaltung"))), QStringLiteral("10:00 – 11:00  Verwaltung"));
    QVERIFY(!shows(fixture, QStringLiteral("Ginas Planung")));
    QVERIFY(!fixture.isOpen(QStringLiteral("agenda.empty")));

    // A colleague's agenda: theirs only.
    for (const auto& [user, name, shown] : {std::tuple<QString, QString, QString>{"gina", "Gina Rauch", "Ginas Planung"},
                                            {"aberg", "Anna Berg", "Annas Abnahme"}}) {
        QVERIFY(pick(fixture, user));
        QCOMPARE(fixture.text(QStringLiteral("agenda.user.picked")), name);
        QTRY_VERIFY_WITH_TIMEOUT(shows(fixture, shown), 10000);
        for (const QString other : {"Verwaltung", "Ginas Planung", "Annas Abnahme"}) {
            if (other != shown)
                QTRY_VERIFY_WITH_TIMEOUT(!shows(fixture, other), 10000);
        }
    }

    // Cleared: the own agenda again.
    fixture.click(QStringLiteral("agenda.user.clear"));
    QTRY_VERIFY_WITH_TIMEOUT(shows(fixture, QStringLiteral("Verwaltung")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!shows(fixture, QStringLiteral("Annas Abnahme")), 10000);

    // Olga has no events: the empty state stands in for the list.
    QVERIFY(pick(fixture, QStringLiteral("owner")));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.isOpen(QStringLiteral("agenda.empty")), 10000);
    QCOMPARE(fixture.text(QStringLiteral("agenda.empty")), QStringLiteral("Keine Termine in diesem Zeitraum"));
    QVERIFY(!fixture.isOpen(QStringLiteral("agenda.days")));
    QVERIFY(!shows(fixture, QStringLiteral("Verwaltung")));
    QVERIFY(!fixture.isOpen(QStringLiteral("agenda.error")));
    QCOMPARE(fixture.accessibilityFaults(), QStringList());
}

void tst_AgendaWindow::colleaguesAgendaNeedsTheRight()
{
    WindowFixture fixture;
    QVERIFY(openAgenda(fixture, QStringLiteral("gina")));
    QTRY_VERIFY_WITH_TIMEOUT(shows(fixture, QStringLiteral("Ginas Planung")), 10000);
    QVERIFY(pick(fixture, QStringLiteral("aberg")));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.isOpen(QStringLiteral("agenda.error")), 10000);
    QCOMPARE(fixture.text(QStringLiteral("agenda.error")), QStringLiteral("Dafür fehlen dir die Rechte."));
    QVERIFY(!shows(fixture, QStringLiteral("Annas Abnahme")));
    // Her own agenda does not stand in for Anna's.
    QTRY_VERIFY_WITH_TIMEOUT(!shows(fixture, QStringLiteral("Ginas Planung")), 10000);
    QVERIFY(fixture.isOpen(QStringLiteral("agenda.empty")));

    // Back at her own, the refusal is gone.
    fixture.click(QStringLiteral("agenda.user.clear"));
    QTRY_VERIFY_WITH_TIMEOUT(shows(fixture, QStringLiteral("Ginas Planung")), 10000);
    QVERIFY(!fixture.isOpen(QStringLiteral("agenda.error")));
}

void tst_AgendaWindow::pagesByMonthsAndBackToToday()
{
    WindowFixture fixture;
    QVERIFY(openAgenda(fixture, QStringLiteral("gina")));
    QTRY_VERIFY_WITH_TIMEOUT(shows(fixture, QStringLiteral("Ginas Planung")), 10000);
    QVERIFY(!fixture.isOpen(QStringLiteral("agenda.today")));
    // A month before today to three months after it, as the calendar's agenda shows it, in the
    // language of the program.
    const auto title = [](const QDate& focus) {
        return QLocale().toString(focus.addMonths(-1), QStringLiteral("d. MMMM yyyy")) + QStringLiteral(" – ")
            + QLocale().toString(focus.addMonths(3), QStringLiteral("d. MMMM yyyy"));
    };
    const QDate today = QDate::currentDate();
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("agenda.title")), title(today), 10000);

    // Two months on, the range begins after Gina's event three days from now.
    fixture.click(QStringLiteral("agenda.next"));
    fixture.click(QStringLiteral("agenda.next"));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("agenda.title")), title(today.addMonths(2)), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(fixture.isOpen(QStringLiteral("agenda.empty")), 10000);
    QVERIFY(!shows(fixture, QStringLiteral("Ginas Planung")));
    fixture.click(QStringLiteral("agenda.previous"));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("agenda.title")), title(today.addMonths(1)), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(shows(fixture, QStringLiteral("Ginas Planung")), 10000);

    fixture.click(QStringLiteral("agenda.today"));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("agenda.title")), title(today), 10000);
    QTRY_VERIFY(!fixture.isOpen(QStringLiteral("agenda.today")));
    QCOMPARE(fixture.accessibilityFaults(), QStringList());
}

QTEST_MAIN(tst_AgendaWindow)
#include "tst_agendawindow.moc"
