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
#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

class tst_NotesWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void createColourAndDeleteACard();
    // After the first: the note it leaves on the server.
    void storedNotesShowWhenThePageOpens();
    // A heading and a list typed into a card show formatted; the card is a field only while edited.
    void markdownShowsFormattedAndIsEditedOnDemand();
    // A user without notes reads so.
    void emptyPageSaysSo();

private:
    // Logs the user in at the default window size and opens the notes page.
    void openNotes(WindowFixture& fixture, const QString& user);
    // The characters a card's formatted text shows, line breaks as line feeds.
    static QString shownText(const WindowFixture& fixture, const QString& objectName);
    // A heading first, a list item after it.
    static bool isFormatted(QQuickItem* item);
    // Types where the focus is, after what is there; a line feed as Return.
    static void typeOn(WindowFixture& fixture, const QString& text);

    // The live notes of Gina as "text|stored colour" (a line feed of the text as "\\n"), read apart
    // from the server.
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
        QStringLiteral("SELECT replace(coalesce(x.field_value, ''), char(10), '\\n') || '|' || coalesce(c.field_value, '')"
                       " FROM entity_data n"
                       " JOIN types_entity t ON t.id = n.entity_type AND t.entity_type = 'note'"
                       " LEFT JOIN field_explanation_data x ON x.entity_id = n.entity_id"
                       " LEFT JOIN field_color_data c ON c.entity_id = n.entity_id"
                       " WHERE n.deleted = 0 AND n.creator = (SELECT entity_id FROM entity_data WHERE guid = '%1')")
            .arg(m_account.guid(QStringLiteral("gina"))));
}

void tst_NotesWindow::createColourAndDeleteACard()
{
    WindowFixture fixture;
    openNotes(fixture, QStringLiteral("gina"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(QStringLiteral("notes.page")), 10000);
    QCOMPARE(fixture.text(QStringLiteral("notes.create")), QStringLiteral("Neue Notiz"));

    // A new card: local until its text is typed and the field left.
    fixture.click(QStringLiteral("notes.create"));
    QTRY_VERIFY(fixture.item(QStringLiteral("notes.card.0")));
    QVERIFY(!fixture.text(QStringLiteral("notes.created.0")).isEmpty());
    QCOMPARE(storedNotes(), QStringList());
    fixture.type(QStringLiteral("notes.editor.0.text"), QStringLiteral("Milch kaufen"));
    fixture.click(QStringLiteral("notes.create"));
    QTRY_COMPARE_WITH_TIMEOUT(storedNotes(), QStringList{QStringLiteral("Milch kaufen|")}, 10000);
    // The second card is the newest, on top and open for typing; the typed one follows, shown.
    QTRY_COMPARE(shownText(fixture, QStringLiteral("notes.text.1")), QStringLiteral("Milch kaufen"));
    QVERIFY(fixture.item(QStringLiteral("notes.editor.0"))->isVisible());
    QCOMPARE(fixture.text(QStringLiteral("notes.editor.0.text")), QString());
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
    fixture.click(QStringLiteral("notes.edit.0"));
    fixture.type(QStringLiteral("notes.editor.0.text"), QStringLiteral("Zahnarzt"));
    fixture.click(QStringLiteral("notes.create"));
    QTRY_COMPARE_WITH_TIMEOUT(storedNotes(), QStringList{QStringLiteral("Zahnarzt|")}, 10000);
    QVERIFY(fixture.logOut());
}

void tst_NotesWindow::storedNotesShowWhenThePageOpens()
{
    WindowFixture fixture;
    openNotes(fixture, QStringLiteral("gina"));
    QTRY_COMPARE_WITH_TIMEOUT(shownText(fixture, QStringLiteral("notes.text.0")), QStringLiteral("Zahnarzt"), 10000);
    QVERIFY(!fixture.item(QStringLiteral("notes.card.1")));
    QVERIFY(!fixture.item(QStringLiteral("notes.empty"))->isVisible());
    QVERIFY(fixture.logOut());
}

void tst_NotesWindow::markdownShowsFormattedAndIsEditedOnDemand()
{
    WindowFixture fixture;
    openNotes(fixture, QStringLiteral("gina"));
    QTRY_COMPARE_WITH_TIMEOUT(shownText(fixture, QStringLiteral("notes.text.0")), QStringLiteral("Zahnarzt"), 10000);

    // A heading and a list typed into a new card, stored as typed, shown formatted.
    fixture.click(QStringLiteral("notes.create"));
    QTRY_VERIFY(fixture.item(QStringLiteral("notes.editor.0"))->isVisible());
    typeOn(fixture, QStringLiteral("# Sprintplanung"));
    QTest::keyClick(fixture.window(), Qt::Key_Return);
    typeOn(fixture, QStringLiteral("- Board anlegen"));
    fixture.click(QStringLiteral("notes.edit.0"));
    const QString markdown = QStringLiteral("# Sprintplanung\n- Board anlegen");
    QTRY_VERIFY_WITH_TIMEOUT(storedNotes().contains(QStringLiteral("# Sprintplanung\\n- Board anlegen|")), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(shownText(fixture, QStringLiteral("notes.text.0")),
                              QStringLiteral("Sprintplanung\nBoard anlegen"), 10000);
    QVERIFY(!fixture.item(QStringLiteral("notes.editor.0"))->isVisible());
    QVERIFY(isFormatted(fixture.item(QStringLiteral("notes.text.0"))));

    // Opened for editing, the card shows the Markdown as typed; the change is stored and shown.
    fixture.click(QStringLiteral("notes.edit.0"));
    QTRY_VERIFY(fixture.item(QStringLiteral("notes.editor.0"))->isVisible());
    QCOMPARE(fixture.text(QStringLiteral("notes.editor.0.text")), markdown);
    typeOn(fixture, QStringLiteral("\n- Spalten"));
    fixture.click(QStringLiteral("notes.edit.0"));
    QTRY_VERIFY_WITH_TIMEOUT(storedNotes().contains(QStringLiteral("# Sprintplanung\\n- Board anlegen\\n- Spalten|")),
                             10000);
    QTRY_COMPARE_WITH_TIMEOUT(shownText(fixture, QStringLiteral("notes.text.0")),
                              QStringLiteral("Sprintplanung\nBoard anlegen\nSpalten"), 10000);
    QVERIFY2(fixture.accessibilityFaults().isEmpty(), qPrintable(fixture.accessibilityFaults().join(", ")));
    QVERIFY2(fixture.cutOffControls().isEmpty(), qPrintable(fixture.cutOffControls().join(", ")));
    QVERIFY(fixture.logOut());

    // Opened anew, the page shows it formatted as well.
    WindowFixture again;
    openNotes(again, QStringLiteral("gina"));
    QTRY_COMPARE_WITH_TIMEOUT(shownText(again, QStringLiteral("notes.text.0")),
                              QStringLiteral("Sprintplanung\nBoard anlegen\nSpalten"), 10000);
    QVERIFY(isFormatted(again.item(QStringLiteral("notes.text.0"))));
}

void tst_NotesWindow::emptyPageSaysSo()
{
    WindowFixture fixture;
    openNotes(fixture, QStringLiteral("owner"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(QStringLiteral("notes.page")), 10000);
    QTRY_VERIFY(fixture.item(QStringLiteral("notes.empty"))->isVisible());
    QCOMPARE(fixture.text(QStringLiteral("notes.empty")), QStringLiteral("Keine Notizen"));
    fixture.click(QStringLiteral("notes.create"));
    QTRY_VERIFY(!fixture.item(QStringLiteral("notes.empty"))->isVisible());
}

void tst_NotesWindow::openNotes(WindowFixture& fixture, const QString& user)
{
    QVERIFY(fixture.open());
    fixture.window()->resize(1152, 720);
    QVERIFY(fixture.logInNetwork(m_server.port(), m_server.certificate().certificate(), user, TaskAccount::password()));
    fixture.click(QStringLiteral("nav.notes"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(QStringLiteral("notes.page")), 10000);
}

QString tst_NotesWindow::shownText(const WindowFixture& fixture, const QString& objectName)
{
    QQuickItem* item = fixture.item(objectName);
    if (!item)
        return QString();
    const QTextDocument* document = item->property("textDocument").value<QQuickTextDocument*>()->textDocument();
    return document->toPlainText().replace(QChar::LineSeparator, QLatin1Char('\n')).trimmed();
}

bool tst_NotesWindow::isFormatted(QQuickItem* item)
{
    const QTextDocument* document = item->property("textDocument").value<QQuickTextDocument*>()->textDocument();
    const QTextBlock heading = document->firstBlock();
    return heading.blockFormat().headingLevel() == 1 && heading.next().textList() != nullptr;
}

void tst_NotesWindow::typeOn(WindowFixture& fixture, const QString& text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('\n')) {
            QTest::keyClick(fixture.window(), Qt::Key_Return);
            continue;
        }
        QTest::sendKeyEvent(QTest::Press, fixture.window(), Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, fixture.window(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

QTEST_MAIN(tst_NotesWindow)
#include "tst_noteswindow.moc"
