// The window as a person meets it: the login page in Network mode against the in-process
// server (typed input, its checks and every outcome text), the shell with its navigation, the
// reconnect notice, the settings page, the unsaved-changes dialog before a logout, and the
// accessibility walk over every page.

#include "support/accountusers.h"
#include "support/testserver.h"
#include "support/windowfixture.h"

#include "foundation/asyncresult.h"

#include <QJsonValue>
#include <QProcess>
#include <QQmlContext>
#include <QQmlExpression>
#include <QTcpServer>

namespace {

// An editor with unsaved changes as the shell's hook sees it: a title, save() and discard().
class TestEditor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)

public:
    // A valid error makes every save fail with it: a text, or a response code.
    TestEditor(const QString& title, const QJsonValue& error, QObject* parent)
        : QObject(parent)
        , m_title(title)
        , m_error(error)
    {
    }
    QString title() const { return m_title; }
    int saves = 0;
    int discards = 0;
    bool modified = true;

    Q_INVOKABLE AsyncResult* save()
    {
        ++saves;
        auto* result = new AsyncResult(nullptr);
        QMetaObject::invokeMethod(
            this,
            [this, result] {
                if (!m_error.isNull()) {
                    result->setJsonError(m_error);
                } else {
                    modified = false;
                    result->setSuccess();
                }
                result->setFinished();
            },
            Qt::QueuedConnection);
        return result;
    }
    Q_INVOKABLE void discard()
    {
        ++discards;
        modified = false;
    }

private:
    QString m_title;
    QJsonValue m_error;
};

// The editor backend the hook asks: its modified editors.
class TestEditorBackend : public QObject
{
    Q_OBJECT

public:
    QList<TestEditor*> editors;
    Q_INVOKABLE QVariantList modifiedEditors() const
    {
        QVariantList list;
        for (TestEditor* editor : editors) {
            if (editor->modified)
                list << QVariant::fromValue<QObject*>(editor);
        }
        return list;
    }
};

} // namespace

class tst_AppWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void networkLoginShowsShellAndStoresAccount();
    void badInputSendsNothing_data();
    void badInputSendsNothing();
    void outcomeTexts_data();
    void outcomeTexts();
    void navigationEntries();
    void everyEntryFitsTheDefaultWindow();
    void settingsPageSwitchesTheme();
    void agendaPageShowsEmptyState();
    void unsavedChangesBeforeLogout();
    void reconnectNotice();

private:
    QString createUser(const QString& name, const QStringList& rights);
    // Reads a key of the group "Login" of the settings file with Python's configparser.
    static QString storedSetting(const WindowFixture& fixture, const QString& key);
    void checkAccessibility(WindowFixture& fixture, const char* page);

    TestServer m_server;
};

void tst_AppWindow::initTestCase()
{
    QVERIFY(m_server.start());
    QVERIFY(!createUser(QStringLiteral("olga"), { QStringLiteral("login") }).isEmpty());
    QVERIFY(!createUser(QStringLiteral("nologin"), {}).isEmpty());
    QVERIFY(!createUser(QStringLiteral("ines"), { QStringLiteral("login"), QStringLiteral("write_user"),
                                                  QStringLiteral("write_invoice") })
                 .isEmpty());
}

QString tst_AppWindow::createUser(const QString& name, const QStringList& rights)
{
    return AccountUsers::createUser(m_server.server()->database(), name, QStringLiteral("pw-") + name, rights);
}

QString tst_AppWindow::storedSetting(const WindowFixture& fixture, const QString& key)
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 { QStringLiteral("-c"),
                   QStringLiteral("import configparser,sys; c=configparser.ConfigParser(interpolation=None); "
                                  "c.read(sys.argv[1]); print(c['Login'].get(sys.argv[2], ''))"),
                   fixture.configPath() + QStringLiteral("/HalvernQuay/Veltrane.conf"), key });
    python.waitForFinished();
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
}

void tst_AppWindow::checkAccessibility(WindowFixture& fixture, const char* page)
{
    const QStringList faults = fixture.accessibilityFaults();
    QVERIFY2(faults.isEmpty(), qPrintable(QLatin1String(page) + QStringLiteral(": ") + faults.join(QStringLiteral(", "))));
}

void tst_AppWindow::networkLoginShowsShellAndStoresAccount()
{
    {
        WindowFixture fixture;
        QVERIFY(fixture.open());
        checkAccessibility(fixture, "login");
        QVERIFY(fixture.logInNetwork(m_server.port(), m_server.certificate().certificate(), QStringLiteral("olga"),
                                     QStringLiteral("pw-olga")));
        QTRY_VERIFY(fixture.item(QStringLiteral("shell.page")));
        QTRY_COMPARE(fixture.text(QStringLiteral("shell.userName")), QStringLiteral("olga"));
        checkAccessibility(fixture, "shell");

        QVERIFY(fixture.logOut());
        QTRY_VERIFY(fixture.item(QStringLiteral("login.page")));
        QCOMPARE(fixture.settings().currentAccount().value(QStringLiteral("user")).toString(), QStringLiteral("olga"));
        QVERIFY(!fixture.settings().currentAccount().value(QStringLiteral("guid")).toString().isEmpty());
        QVERIFY(!fixture.settings().currentAccount().contains(QStringLiteral("pass")));

        // The next start offers the stored account.
        WindowFixture again(fixture.configPath());
        QVERIFY(again.open());
        QVERIFY(again.item(QStringLiteral("login.account0")));
        QVERIFY(again.text(QStringLiteral("login.account0")).contains(QStringLiteral("olga")));
    }
}

void tst_AppWindow::badInputSendsNothing_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("field");
    QTest::newRow("port too large") << "host:99999" << "olga" << "pw" << "login.server.message";
    QTest::newRow("port zero") << "host:0" << "olga" << "pw" << "login.server.message";
    QTest::newRow("no server") << "" << "olga" << "pw" << "login.server.message";
    QTest::newRow("no user") << "127.0.0.1" << "" << "pw" << "login.userName.message";
}

void tst_AppWindow::badInputSendsNothing()
{
    QFETCH(QString, server);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, field);

    WindowFixture fixture;
    QVERIFY(fixture.open());
    const int clients = m_server.server()->clientCount();
    fixture.click(QStringLiteral("login.modeNetwork"));
    fixture.type(QStringLiteral("login.server"), server);
    fixture.type(QStringLiteral("login.userName"), user);
    fixture.type(QStringLiteral("login.password"), password);
    fixture.click(QStringLiteral("login.submit"));

    QVERIFY(!fixture.text(field).isEmpty());
    QTest::qWait(200);
    QCOMPARE(fixture.session().state(), OrvoSession::NotConnected);
    QCOMPARE(m_server.server()->clientCount(), clients);
}

void tst_AppWindow::outcomeTexts_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("serverDown");
    QTest::addColumn<QString>("text");
    const QString wrong = QStringLiteral("Benutzername oder Passwort ist falsch.");
    QTest::newRow("wrong password") << "olga" << "falsch" << false << wrong;
    QTest::newRow("unknown user") << "niemand" << "pw" << false << wrong;
    QTest::newRow("no login right") << "nologin" << "pw-nologin" << false
                                    << QStringLiteral("Dieser Benutzer darf sich nicht anmelden.");
    QTest::newRow("no server") << "olga" << "pw-olga" << true << QStringLiteral("Der Server ist nicht erreichbar.");
}

void tst_AppWindow::outcomeTexts()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, serverDown);
    QFETCH(QString, text);

    quint16 port = m_server.port();
    QTcpServer closed;
    if (serverDown) {
        // A port that nothing listens on any more.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        port = closed.serverPort();
        closed.close();
    }
    WindowFixture fixture;
    QVERIFY(fixture.open());
    QVERIFY(!fixture.logInNetwork(port, m_server.certificate().certificate(), user, password, 8000));
    QTRY_COMPARE(fixture.text(QStringLiteral("login.error")), text);
    QVERIFY(fixture.item(QStringLiteral("login.page")));
}

void tst_AppWindow::navigationEntries()
{
    WindowFixture fixture;
    QVERIFY(fixture.open());
    QVERIFY(fixture.logInNetwork(m_server.port(), m_server.certificate().certificate(), QStringLiteral("olga"),
                                 QStringLiteral("pw-olga")));
    const QList<QPair<QString, QString>> entries = {
        { "nav.tasks", "Aufgaben" },         { "nav.projects", "Projekte" },
        { "nav.activity", "Aktivität" },
        { "nav.statistics", "Statistik" },   { "nav.calendar", "Kalender" },
        { "nav.agenda", "Agenda" },          { "nav.messages", "Nachrichten" },   { "nav.notes", "Notizen" },
        { "nav.boards", "Boards" },          { "nav.files", "Dateien" },
        { "nav.customers", "Kunden und Unternehmen" }, { "nav.invoices", "Rechnungen" },
        { "nav.users", "Benutzer und Gruppen" }, { "nav.settings", "Einstellungen" },
    };
    qreal lastY = -1;
    for (const auto& entry : entries) {
        QQuickItem* item = fixture.item(entry.first);
        QVERIFY2(item, qPrintable(entry.first));
        QCOMPARE(item->property("text").toString(), entry.second);
        // Olga may write neither users nor invoices: those areas stay hidden, out of the order.
        if (entry.first == QLatin1String("nav.users") || entry.first == QLatin1String("nav.invoices")) {
            QVERIFY(!item->isVisible());
            continue;
        }
        QVERIFY2(item->y() > lastY, qPrintable(entry.first));
        lastY = item->y();
        // Every area has its page.
        QVERIFY2(item->isEnabled(), qPrintable(entry.first));
    }
    // Time tracking lives on the pages of tasks, projects, activity and statistics: no entry
    // stands for it without a page.
    QVERIFY(!fixture.item(QStringLiteral("nav.timeTracking")));

    // Views word a refused or unanswered request through the session.
    QQmlExpression refused(fixture.engine().rootContext(), nullptr, QStringLiteral("orvoSession.responseText(6)"));
    QCOMPARE(refused.evaluate().toString(), QStringLiteral("Dafür fehlen dir die Rechte."));
    QQmlExpression unanswered(fixture.engine().rootContext(), nullptr, QStringLiteral("orvoSession.responseText(-1)"));
    QCOMPARE(unanswered.evaluate().toString(), QStringLiteral("Der Server antwortet nicht."));
}

// With every area allowed, the last entry ("Einstellungen") shows at the window's default size
// without scrolling the navigation.
void tst_AppWindow::everyEntryFitsTheDefaultWindow()
{
    WindowFixture fixture;
    QVERIFY(fixture.open());
    fixture.window()->resize(1152, 720);
    QVERIFY(fixture.logInNetwork(m_server.port(), m_server.certificate().certificate(), QStringLiteral("ines"),
                                 QStringLiteral("pw-ines")));
    QQuickItem* settings = fixture.item(QStringLiteral("nav.settings"));
    QVERIFY(settings);
    QTRY_VERIFY(fixture.item(QStringLiteral("nav.users"))->isVisible());
    QVERIFY(fixture.item(QStringLiteral("nav.invoices"))->isVisible());
    const QRectF shown = settings->mapRectToScene(QRectF(0, 0, settings->width(), settings->height()));
    QVERIFY2(shown.bottom() <= fixture.window()->height(),
             qPrintable(QStringLiteral("ends at %1 of %2").arg(shown.bottom()).arg(fixture.window()->height())));
    fixture.click(QStringLiteral("nav.settings"));
    QTRY_VERIFY(fixture.item(QStringLiteral("settings.page")));
}

void tst_AppWindow::agendaPageShowsEmptyState()
{
    WindowFixture fixture;
    QVERIFY(fixture.open());
    QVERIFY(fixture.logInNetwork(m_server.port(), m_server.certificate().certificate(), QStringLiteral("olga"),
                                 QStringLiteral("pw-olga")));
    fixture.click(QStringLiteral("nav.agenda"));
    QTRY_VERIFY(fixture.item(QStringLiteral("agenda.page")));
    // Olga has no events: the agenda answers empty, and the empty state stands in for the list.
    QQuickItem* empty = fixture.item(QStringLiteral("agenda.empty"));
    QVERIFY(empty);
    QTRY_VERIFY(empty->isVisible());
    QVERIFY(!fixture.item(QStringLiteral("agenda.days"))->isVisible());
    checkAccessibility(fixture, "agenda");
}

void tst_AppWindow::settingsPageSwitchesTheme()
{
    WindowFixture fixture;
    QVERIFY(fixture.open());
    QVERIFY(fixture.logInNetwork(m_server.port(), m_server.certificate().certificate(), QStringLiteral("olga"),
                                 QStringLiteral("pw-olga")));
    fixture.click(QStringLiteral("nav.settings"));
    QTRY_VERIFY(fixture.item(QStringLiteral("settings.page")));
    checkAccessibility(fixture, "settings");

    // Both ways, whichever the system's scheme is: a chosen scheme is stored.
    const bool startsLight = fixture.settings().colorScheme() == OrvoSettings::Light;
    const QList<std::tuple<int, OrvoSettings::ColorScheme, const char*>> choices =
        startsLight ? QList<std::tuple<int, OrvoSettings::ColorScheme, const char*>>{ { 1, OrvoSettings::Dark, "dark" },
                                                                                       { 0, OrvoSettings::Light, "light" } }
                    : QList<std::tuple<int, OrvoSettings::ColorScheme, const char*>>{ { 0, OrvoSettings::Light, "light" },
                                                                                       { 1, OrvoSettings::Dark, "dark" } };
    for (const auto& [index, scheme, text] : choices) {
        QQuickItem* combo = fixture.item(QStringLiteral("settings.colorScheme"));
        QVERIFY(combo);
        const QColor before = fixture.window()->color();
        combo->setProperty("currentIndex", index);
        QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, index));
        QTRY_COMPARE(fixture.settings().colorScheme(), scheme);
        QCOMPARE(storedSetting(fixture, QStringLiteral("colorScheme")), QString::fromLatin1(text));
        // The window follows at once.
        QTRY_VERIFY(fixture.window()->color() != before);
    }
    // Dark is darker.
    fixture.settings().setColorScheme(OrvoSettings::Light);
    const QColor light = fixture.window()->color();
    fixture.settings().setColorScheme(OrvoSettings::Dark);
    QTRY_VERIFY(fixture.window()->color().lightnessF() < light.lightnessF());
}

void tst_AppWindow::unsavedChangesBeforeLogout()
{
    WindowFixture fixture;
    QVERIFY(fixture.open());
    QVERIFY(fixture.logInNetwork(m_server.port(), m_server.certificate().certificate(), QStringLiteral("olga"),
                                 QStringLiteral("pw-olga")));
    TestEditorBackend backend;
    auto* good = new TestEditor(QStringLiteral("Angebot Müller"), QJsonValue(), &backend);
    auto* failing = new TestEditor(QStringLiteral("Aufgabe Dach"),
                                   QStringLiteral("Der Server konnte die Änderung nicht ausführen."), &backend);
    auto* refused = new TestEditor(QStringLiteral("Rechnung März"), 6, &backend);
    backend.editors = { good, failing, refused };
    QMetaObject::invokeMethod(fixture.window(), "registerEditorBackend", Q_ARG(QVariant, QVariant::fromValue<QObject*>(&backend)));

    // "Abbrechen" stays logged in.
    fixture.click(QStringLiteral("shell.logout"));
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("unsaved.dialog")));
    QCOMPARE(fixture.text(QStringLiteral("unsaved.title0")), QStringLiteral("Angebot Müller"));
    QCOMPARE(fixture.text(QStringLiteral("unsaved.title1")), QStringLiteral("Aufgabe Dach"));
    // The buttons in the one order of every dialog: "Verwerfen" apart at the left, then
    // "Abbrechen", and "Speichern" last and highlighted, whatever the desktop.
    {
        fixture.waitWhilePopupsMove();
        QQuickItem* discard = fixture.item(QStringLiteral("unsaved.discard"));
        QQuickItem* cancel = fixture.item(QStringLiteral("unsaved.cancel"));
        QQuickItem* save = fixture.item(QStringLiteral("unsaved.save"));
        QVERIFY(discard && cancel && save);
        QVERIFY(discard->mapToScene(QPointF(discard->width(), 0)).x() < cancel->mapToScene(QPointF()).x());
        QVERIFY(cancel->mapToScene(QPointF(cancel->width(), 0)).x() < save->mapToScene(QPointF()).x());
        QVERIFY(save->property("highlighted").toBool());
    }
    fixture.click(QStringLiteral("unsaved.cancel"));
    QTRY_VERIFY(!fixture.isOpen(QStringLiteral("unsaved.dialog")));
    QCOMPARE(fixture.session().state(), OrvoSession::LoggedIn);

    // By keyboard the same: Tab to "Abmelden", Space asks first.
    for (int tabs = 0; tabs < 10 && fixture.window()->activeFocusItem() != fixture.item(QStringLiteral("shell.logout")); ++tabs)
        QTest::keyClick(fixture.window(), Qt::Key_Tab);
    QCOMPARE(fixture.window()->activeFocusItem(), fixture.item(QStringLiteral("shell.logout")));
    QTest::keyClick(fixture.window(), Qt::Key_Space);
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("unsaved.dialog")));
    QCOMPARE(fixture.session().state(), OrvoSession::LoggedIn);
    fixture.click(QStringLiteral("unsaved.cancel"));
    QTRY_VERIFY(!fixture.isOpen(QStringLiteral("unsaved.dialog")));

    // "Speichern": the failing one stays listed with its error, and the session stays.
    fixture.click(QStringLiteral("shell.logout"));
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("unsaved.dialog")));
    fixture.click(QStringLiteral("unsaved.save"));
    QTRY_COMPARE(fixture.text(QStringLiteral("unsaved.title0")), QStringLiteral("Aufgabe Dach"));
    QCOMPARE(fixture.text(QStringLiteral("unsaved.error0")), QStringLiteral("Der Server konnte die Änderung nicht ausführen."));
    // A refusal's code is worded as the session words it.
    QCOMPARE(fixture.text(QStringLiteral("unsaved.title1")), QStringLiteral("Rechnung März"));
    QCOMPARE(fixture.text(QStringLiteral("unsaved.error1")), QStringLiteral("Dafür fehlen dir die Rechte."));
    QVERIFY(!fixture.item(QStringLiteral("unsaved.title2")) || !fixture.item(QStringLiteral("unsaved.title2"))->isVisible());
    QCOMPARE(good->saves, 1);
    QVERIFY(!good->modified);
    QCOMPARE(fixture.session().state(), OrvoSession::LoggedIn);

    // "Verwerfen" drops the rest and logs out.
    fixture.click(QStringLiteral("unsaved.discard"));
    QVERIFY(fixture.waitForState(OrvoSession::NotConnected));
    QCOMPARE(failing->discards, 1);
    QCOMPARE(refused->discards, 1);
    QCOMPARE(good->discards, 0);
    QTRY_VERIFY(fixture.item(QStringLiteral("login.page")));
}

void tst_AppWindow::reconnectNotice()
{
    TestServer server;
    QVERIFY(server.start());
    WindowFixture fixture;
    QVERIFY(fixture.open());
    QVERIFY(fixture.logInNetwork(server.port(), server.certificate().certificate(), TestServer::adminName(),
                                 TestServer::adminPassword()));
    QVERIFY(fixture.item(QStringLiteral("shell.reconnecting")));
    QVERIFY(!fixture.isOpen(QStringLiteral("shell.reconnecting")));
    QPointer<QQuickItem> shell = fixture.item(QStringLiteral("shell.page"));

    QVERIFY(server.stop());
    QTRY_VERIFY(fixture.session().property("reconnecting").toBool());
    QTRY_VERIFY(fixture.isOpen(QStringLiteral("shell.reconnecting")));
    // The same shell: pages and their unsaved changes stay while the connection comes back.
    QCOMPARE(fixture.item(QStringLiteral("shell.page")), shell.data());
}

QTEST_MAIN(tst_AppWindow)
#include "tst_appwindow.moc"
