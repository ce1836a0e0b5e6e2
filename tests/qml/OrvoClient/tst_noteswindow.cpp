// The notes page as a user meets it, against the real server: a new card typed into is stored
// with its text once the user leaves it, a colour picked is stored, and a deleted card is gone
// from the page and the server; every control can be found by its name. Opened anew, the page
// shows what the server holds.

#include "support/privateuserfolders.h"
#include "support/sqlrows.h"
#include "support/taskaccount.h"
#include "support/testserver.h"
#include "support/testserversetup.h"
#include "support/windowfixture.h"

#include <QQuickItem>

class tst_NotesWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void createColourAndDeleteACard();
    // After the first: the note it leaves on the server.
    void storedNotesShowWhenThePageOpens();

private:
    // The live notes of Gina as "text|stored colour", read apart from the server.
    QStringList storedNotes() const;

    TestServer m_server;
    TaskAccount m_account;
    QTemporaryDir m_dir;
};

void tst_NotesWindow::initTestCase()
{
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    QVERIFY(m_server.prepare());
    QVERIFY(TestServerSetup::accountDatabase(m_server, m_account));
    QVERIFY(m_server.start());
}

QStringList tst_NotesWindow::storedNotes() const
{
    return SqlRows::shell(
        m_server.server()->config()->m_dbLocation,
        QStringLiteral("SELECT coalesce(x.field_value, '') || '|' || coalesce(c.field_value, '') FROM entity_data n"
                       " JOIN types_entity t ON t.id = n.entity_type AND t.entity_type = 'note'"
                       " LEFT JOIN field_explanation_data x ON x.entity_id = n.entity_id"
                       " LEFT JOIN field_color_data c ON c.entity_id = n.entity_id"
                       " WHERE n.deleted = 0 AND n.creator = (SELECT entity_id FROM entity_data WHERE guid = '%1')")
            .arg(m_account.guid(QStringLiteral("gina"))));
}

void tst_NotesWindow::createColourAndDeleteACard()
{
    WindowFixture fixture;
    QVERIFY(fixture.open());
    fixture.window()->resize(1200, 900);
    QVERIFY(fixture.logInNetwork(m_server.port(), m_server.certificate().certificate(), QStringLiteral("gina"),
                                 TaskAccount::password()));
    fixture.click(QStringLiteral("nav.notes"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(QStringLiteral("notes.page")), 10000);
    QCOMPARE(fixture.text(QStringLiteral("notes.create")), QStringLiteral("Neue Notiz"));

    // A new card: local until its text is typed and the field left.
    fixture.click(QStringLiteral("notes.create"));
    QTRY_VERIFY(fixture.item(QStringLiteral("notes.card.0")));
    QVERIFY(!fixture.text(QStringLiteral("notes.created.0")).isEmpty());
    QCOMPARE(storedNotes(), QStringList());
    fixture.type(QStringLiteral("notes.text.0.text"), QStringLiteral("Milch kaufen"));
    fixture.click(QStringLiteral("notes.create"));
    QTRY_COMPARE_WITH_TIMEOUT(storedNotes(), QStringList{QStringLiteral("Milch kaufen|")}, 10000);
    // The second card is the newest, on top; the typed one follows.
    QTRY_COMPARE(fixture.text(QStringLiteral("notes.text.1.text")), QStringLiteral("Milch kaufen"));
    QCOMPARE(fixture.text(QStringLiteral("notes.text.0.text")), QString());
    QVERIFY2(fixture.accessibilityFaults().isEmpty(), qPrintable(fixture.accessibilityFaults().join(", ")));

    // The colour, and the card's deletion.
    // Blue, #b3e5fc, which the server keeps as its number.
    fixture.click(QStringLiteral("notes.color.1.2"));
    QTRY_COMPARE_WITH_TIMEOUT(storedNotes(), QStringList{QStringLiteral("Milch kaufen|%1").arg(0xb3e5fc)}, 10000);
    fixture.click(QStringLiteral("notes.delete.1"));
    QTRY_COMPARE_WITH_TIMEOUT(storedNotes(), QStringList(), 10000);
    // The empty card stays, the deleted one is gone.
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.item(QStringLiteral("notes.card.1")), 10000);
    QVERIFY(fixture.item(QStringLiteral("notes.card.0")));

    // Typed into, the empty card is stored too; the next case opens the page on it.
    fixture.type(QStringLiteral("notes.text.0.text"), QStringLiteral("Zahnarzt"));
    fixture.click(QStringLiteral("notes.create"));
    QTRY_COMPARE_WITH_TIMEOUT(storedNotes(), QStringList{QStringLiteral("Zahnarzt|")}, 10000);
    QVERIFY(fixture.logOut());
}

void tst_NotesWindow::storedNotesShowWhenThePageOpens()
{
    WindowFixture fixture;
    QVERIFY(fixture.open());
    fixture.window()->resize(1200, 900);
    QVERIFY(fixture.logInNetwork(m_server.port(), m_server.certificate().certificate(), QStringLiteral("gina"),
                                 TaskAccount::password()));
    fixture.click(QStringLiteral("nav.notes"));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("notes.text.0.text")), QStringLiteral("Zahnarzt"), 10000);
    QVERIFY(!fixture.item(QStringLiteral("notes.card.1")));
}

QTEST_MAIN(tst_NotesWindow)
#include "tst_noteswindow.moc"
