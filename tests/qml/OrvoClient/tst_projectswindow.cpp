// The projects area as a user reaches it from the window: "Projekte" in the navigation opens the
// finder, a found project opens in an editor, a blank name is refused at the field before
// anything is sent, a saved change is what the server holds, an editor with unsaved changes is
// listed beside the finder and asked about before the logout, and "Neues Projekt" creates a
// project from an empty editor.

#include "support/failnextfunction.h"
#include "support/serverpeer.h"
#include "support/sqlrows.h"
#include "support/taskaccount.h"
#include "support/testserver.h"
#include "support/testmodule.h"
#include "support/testserversetup.h"
#include "support/windowfixture.h"

#include <QQuickItem>

namespace {
const QString Faults = QStringLiteral("ProjectsWindowFaults");
}

class tst_ProjectsWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void foundProjectIsEditedAndSaved();
    void refusedSaveKeepsTheTypedNameUntilClosed();
    void readerSeesTheProjectReadOnly();

private:
    QString storedName(const QString& label) const;
    // "#<number> <name>" as an editor's tab names the stored project.
    QString title(const QString& label, const QString& name) const;
    int storedCount(const QString& name) const;
    static bool shows(const WindowFixture& fixture, const QString& objectName);

    TestServer m_server{[](QList<AppServer::ServerModule*>& modules) {
        modules.append(new TestModule(Faults, {new FailNextFunction}));
    }};
    TaskAccount m_account;
};

void tst_ProjectsWindow::initTestCase()
{
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    QVERIFY(m_server.prepare());
    QVERIFY(TestServerSetup::accountDatabase(m_server, m_account));
    QVERIFY(m_server.start());
}

QString tst_ProjectsWindow::storedName(const QString& label) const
{
    // Guids are the server's own braced UUID texts, safe inside the shell's statement.
    const QStringList rows = SqlRows::shell(m_server.server()->config()->m_dbLocation,
                                            QStringLiteral("SELECT n.field_value FROM field_name_data n JOIN entity_data e"
                                                           " USING (entity_id) WHERE e.guid = '%1';")
                                                .arg(m_account.guid(label)));
    return rows.value(0);
}

QString tst_ProjectsWindow::title(const QString& label, const QString& name) const
{
    const QStringList rows = SqlRows::shell(m_server.server()->config()->m_dbLocation,
                                            QStringLiteral("SELECT d.display_id FROM field_displayid_data d JOIN entity_data e"
                                                           " USING (entity_id) WHERE e.guid = '%1';")
                                                .arg(m_account.guid(label)));
    return QStringLiteral("#%1 %2").arg(rows.value(0), name);
}

int tst_ProjectsWindow::storedCount(const QString& name) const
{
    // The name is the test's own text without quotes.
    const QStringList rows = SqlRows::shell(m_server.server()->config()->m_dbLocation,
                                            QStringLiteral("SELECT count(*) FROM field_name_data WHERE field_value = '%1';")
                                                .arg(name));
    return rows.value(0).toInt();
}

bool tst_ProjectsWindow::shows(const WindowFixture& fixture, const QString& objectName)
{
    const QQuickItem* found = fixture.item(objectName);
    return found && found->isVisible();
}

void tst_ProjectsWindow::foundProjectIsEditedAndSaved()
{
    WindowFixture fixture;
    QVERIFY(fixture.open());
    QVERIFY(fixture.logInNetwork(m_server.port(), m_server.certificate().certificate(), QStringLiteral("aberg"),
                                 TaskAccount::password()));
    QTRY_VERIFY(fixture.item(QStringLiteral("tasks.page")));

    QCOMPARE(fixture.text(QStringLiteral("nav.projects")), QStringLiteral("Projekte"));
    fixture.click(QStringLiteral("nav.projects"));
    QTRY_VERIFY(shows(fixture, QStringLiteral("projects.page")));
    QCOMPARE(fixture.text(QStringLiteral("projects.tab.finder")), QStringLiteral("Projekte finden"));

    fixture.type(QStringLiteral("projectFinder.field"), QStringLiteral("P1"));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("projectFinder.row.0.name")), QStringLiteral("P1"), 10000);
    fixture.click(QStringLiteral("projectFinder.row.0"));
    QTRY_VERIFY(shows(fixture, QStringLiteral("projectEditor")));
    QTRY_COMPARE(fixture.text(QStringLiteral("project.name")), QStringLiteral("P1"));
    QTRY_VERIFY(!fixture.item(QStringLiteral("projectEditor"))->property("readOnly").toBool());

    // A blank name is refused at the field; the server keeps the old one.
    fixture.type(QStringLiteral("project.name"), QString());
    QTRY_VERIFY(shows(fixture, QStringLiteral("projects.tab.0.unsaved")));
    fixture.click(QStringLiteral("projectEditor.save"));
    QTRY_COMPARE(fixture.text(QStringLiteral("project.name.message")),
                 QStringLiteral("Bitte einen Projektnamen eingeben."));
    QCOMPARE(fixture.text(QStringLiteral("projectEditor.error")), QString());
    QCOMPARE(storedName(QStringLiteral("P1")), QStringLiteral("P1"));

    fixture.type(QStringLiteral("project.name"), QStringLiteral("P1 geprüft"));
    QTRY_COMPARE(fixture.text(QStringLiteral("project.name.message")), QString());

    // Beside the finder, the editor with unsaved changes leads back to its work.
    fixture.click(QStringLiteral("projects.tab.finder"));
    QTRY_COMPARE(fixture.text(QStringLiteral("projects.modified.0")), title(QStringLiteral("P1"), QStringLiteral("P1 geprüft")));
    const QStringList finderFaults = fixture.accessibilityFaults();
    QVERIFY2(finderFaults.isEmpty(), qPrintable(finderFaults.join(QLatin1String(", "))));
    fixture.click(QStringLiteral("projects.modified.0"));
    QTRY_VERIFY(shows(fixture, QStringLiteral("projectEditor")));

    // Work in another area keeps the editor and what was typed into it.
    fixture.click(QStringLiteral("nav.tasks"));
    QTRY_VERIFY(!shows(fixture, QStringLiteral("projectEditor")));
    fixture.click(QStringLiteral("nav.projects"));
    QTRY_VERIFY(shows(fixture, QStringLiteral("projectEditor")));
    QCOMPARE(fixture.text(QStringLiteral("project.name")), QStringLiteral("P1 geprüft"));
    QVERIFY(shows(fixture, QStringLiteral("projects.tab.0.unsaved")));

    // The logout asks about the unsaved editor; "Abbrechen" keeps it.
    fixture.click(QStringLiteral("shell.logout"));
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("unsaved.dialog")));
    QCOMPARE(fixture.text(QStringLiteral("unsaved.title0")), title(QStringLiteral("P1"), QStringLiteral("P1 geprüft")));
    fixture.click(QStringLiteral("unsaved.cancel"));
    QTRY_VERIFY(!fixture.isOpen(QStringLiteral("unsaved.dialog")));

    fixture.click(QStringLiteral("projectEditor.save"));
    QTRY_COMPARE_WITH_TIMEOUT(storedName(QStringLiteral("P1")), QStringLiteral("P1 geprüft"), 10000);
    QTRY_VERIFY(!shows(fixture, QStringLiteral("projects.tab.0.unsaved")));
    QCOMPARE(fixture.text(QStringLiteral("projectEditor.error")), QString());

    // "Neues Projekt" in the finder starts an empty editor; saving creates the project once.
    fixture.click(QStringLiteral("projects.tab.finder"));
    fixture.click(QStringLiteral("projectFinder.newProject"));
    QTRY_VERIFY(shows(fixture, QStringLiteral("projectEditor")));
    QTRY_COMPARE(fixture.text(QStringLiteral("project.name")), QString());
    fixture.type(QStringLiteral("project.name"), QStringLiteral("Neubau Halle"));
    // Its tab leads back to it while it is not created yet.
    fixture.click(QStringLiteral("projects.tab.0"));
    QTRY_COMPARE(fixture.text(QStringLiteral("project.name")), QStringLiteral("P1 geprüft"));
    fixture.click(QStringLiteral("projects.tab.1"));
    QTRY_COMPARE(fixture.text(QStringLiteral("project.name")), QStringLiteral("Neubau Halle"));
    QTRY_VERIFY(fixture.item(QStringLiteral("projectEditor.save"))->isEnabled());
    fixture.click(QStringLiteral("projectEditor.save"));
    QTRY_COMPARE_WITH_TIMEOUT(storedCount(QStringLiteral("Neubau Halle")), 1, 10000);
    QTRY_VERIFY(!fixture.item(QStringLiteral("projectEditor.save"))->isEnabled());

    const QStringList faults = fixture.accessibilityFaults();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String(", "))));

    // "Speichern" in the logout's dialog saves the changed editor, then logs out.
    fixture.type(QStringLiteral("project.name"), QStringLiteral("Neubau Halle 2"));
    QTRY_VERIFY(shows(fixture, QStringLiteral("projects.tab.1.unsaved")));
    fixture.click(QStringLiteral("shell.logout"));
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("unsaved.dialog")));
    QCOMPARE(fixture.text(QStringLiteral("unsaved.title0")), QStringLiteral("Neubau Halle 2"));
    fixture.click(QStringLiteral("unsaved.save"));
    QVERIFY(fixture.waitForState(OrvoSession::NotConnected));
    QCOMPARE(storedCount(QStringLiteral("Neubau Halle 2")), 1);
    QCOMPARE(storedCount(QStringLiteral("Neubau Halle")), 0);
}

void tst_ProjectsWindow::refusedSaveKeepsTheTypedNameUntilClosed()
{
    WindowFixture fixture;
    QVERIFY(fixture.open());
    QVERIFY(fixture.logInNetwork(m_server.port(), m_server.certificate().certificate(), QStringLiteral("aberg"),
                                 TaskAccount::password()));
    QTRY_VERIFY(fixture.item(QStringLiteral("tasks.page")));
    fixture.click(QStringLiteral("nav.projects"));
    QTRY_VERIFY(shows(fixture, QStringLiteral("projects.page")));

    fixture.type(QStringLiteral("projectFinder.field"), QStringLiteral("P2"));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("projectFinder.row.0.name")), QStringLiteral("P2"), 10000);
    fixture.click(QStringLiteral("projectFinder.row.0"));
    QTRY_COMPARE(fixture.text(QStringLiteral("project.name")), QStringLiteral("P2"));
    fixture.type(QStringLiteral("project.name"), QStringLiteral("P2 neu"));
    QTRY_VERIFY(fixture.item(QStringLiteral("projectEditor.save"))->isEnabled());

    // The server fails to write the properties: the reason shows, the typed name stays unsaved.
    QCOMPARE(ServerPeer::askOn(fixture.session(), Faults, QStringLiteral("FailNext"),
                               {{QStringLiteral("fragment"), QStringLiteral("INTO field_explanation_data")},
                                {QStringLiteral("count"), 1}})
                 .code,
             0);
    fixture.click(QStringLiteral("projectEditor.save"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.text(QStringLiteral("projectEditor.error"))
                                 .startsWith(QStringLiteral("Das Projekt wurde nicht gespeichert: ")),
                             10000);
    QCOMPARE(ServerPeer::askOn(fixture.session(), Faults, QStringLiteral("FailNext"), {{QStringLiteral("count"), 0}})
                 .code,
             0);
    QCOMPARE(fixture.text(QStringLiteral("project.name")), QStringLiteral("P2 neu"));
    QVERIFY(shows(fixture, QStringLiteral("projects.tab.0.unsaved")));
    QCOMPARE(storedName(QStringLiteral("P2")), QStringLiteral("P2"));

    // Closing the changed editor asks first; "Verwerfen" closes it without its changes.
    fixture.click(QStringLiteral("projectEditor.close"));
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("projects.closePrompt")));
    QCOMPARE(fixture.text(QStringLiteral("unsaved.title0")), title(QStringLiteral("P2"), QStringLiteral("P2 neu")));
    fixture.click(QStringLiteral("unsaved.discard"));
    QTRY_VERIFY(!fixture.item(QStringLiteral("projects.tab.0")));
    QTRY_VERIFY(shows(fixture, QStringLiteral("projectFinder")));
    QCOMPARE(storedName(QStringLiteral("P2")), QStringLiteral("P2"));

    QTRY_VERIFY(!fixture.isOpen(QStringLiteral("projects.closePrompt")));
    QVERIFY(fixture.logOut());
}

void tst_ProjectsWindow::readerSeesTheProjectReadOnly()
{
    WindowFixture fixture;
    QVERIFY(fixture.open());
    QVERIFY(fixture.logInNetwork(m_server.port(), m_server.certificate().certificate(), QStringLiteral("none"),
                                 TaskAccount::password()));
    QTRY_VERIFY(fixture.item(QStringLiteral("tasks.page")));
    fixture.click(QStringLiteral("nav.projects"));
    QTRY_VERIFY(shows(fixture, QStringLiteral("projects.page")));

    fixture.type(QStringLiteral("projectFinder.field"), QStringLiteral("Q"));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("projectFinder.row.0.name")), QStringLiteral("Q"), 10000);
    fixture.click(QStringLiteral("projectFinder.row.0"));
    QTRY_COMPARE(fixture.text(QStringLiteral("project.name")), QStringLiteral("Q"));
    QVERIFY(fixture.item(QStringLiteral("projectEditor"))->property("readOnly").toBool());
    QVERIFY(fixture.item(QStringLiteral("project.name"))->property("readOnly").toBool());
    QVERIFY(!fixture.item(QStringLiteral("project.status"))->isEnabled());
    QVERIFY(!fixture.item(QStringLiteral("projectEditor.save"))->isEnabled());

    const QStringList faults = fixture.accessibilityFaults();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String(", "))));
    QVERIFY(fixture.logOut());
}

QTEST_MAIN(tst_ProjectsWindow)
#include "tst_projectswindow.moc"
