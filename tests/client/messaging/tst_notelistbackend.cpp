// The notes of one user in two sessions at once, against the real server: every note keeps its
// own text and guid, a note typed on while its create is on the way makes one server note with
// the last text, a failed create keeps the typed text on the card, and a note's colour and text
// come back as stored.

#include "foundation/busyobject.h"
#include "messaging/notelistbackend.h"
#include "support/desktopsession.h"
#include "support/failnextfunction.h"
#include "support/privateuserfolders.h"
#include "support/serverpeer.h"
#include "support/servercaughtup.h"
#include "support/sqlrows.h"
#include "support/taskserverfixture.h"
#include "support/testmodule.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr int Wait = TaskServerFixture::Wait;
const QString Faults = QStringLiteral("NoteFaults");
const QString FailedText = QStringLiteral("Fehler: Notiz konnte nicht gespeichert werden.");

// A notes page's backend on one session, loaded and following the pushes.
struct Notes
{
    explicit Notes(OrvoSession& session)
    {
        QObject::connect(&backend, &NoteListBackend::ready, &backend, &NoteListBackend::load);
        backend.setSession(&session);
    }

    bool idle() { return QTest::qWaitFor([this] { return !backend.busyObject()->isBusy(); }, Wait); }

    QList<NoteObject*> rows() const
    {
        const QVector<NoteObject*>& items = backend.notes()->items();
        return QList<NoteObject*>(items.cbegin(), items.cend());
    }

    // guid -> text of every row; a guid shown twice counts as the text "twice".
    QMap<QString, QString> byGuid() const
    {
        QMap<QString, QString> texts;
        for (const NoteObject* note : rows())
            texts.insert(note->guid(), texts.contains(note->guid()) ? QStringLiteral("twice") : note->text());
        return texts;
    }

    NoteListBackend backend;
};

} // namespace

class tst_NoteListBackend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void twoSessionsOfOneUserCreateAtOnce();
    void noteTypedOnDuringItsCreateMakesOneServerNote();
    void failedCreateKeepsTheTypedText();
    void cardDeletedDuringItsCreateStaysDeleted();
    void colourAndTextComeBackAsStored_data();
    void colourAndTextComeBackAsStored();

private:
    OrvoSession& session(int index) { return m_sessions.at(index)->session; }
    // The server's note texts of the user, guid -> text, read apart from the server.
    QMap<QString, QString> serverNotes(const QString& user);

    QTemporaryDir m_dir;
    TaskServerFixture m_fixture;
    std::vector<std::unique_ptr<DesktopSession>> m_sessions;
};

void tst_NoteListBackend::initTestCase()
{
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    m_fixture.setup.modules = [](QList<AppServer::ServerModule*>& modules) {
        modules.append(new TestModule(Faults, {new FailNextFunction}));
    };
    QVERIFY(m_fixture.start());
    // Two sessions of one user, as on two desks.
    for (int i = 0; i < 2; ++i) {
        auto desktop = std::make_unique<DesktopSession>();
        desktop->useAccount(m_fixture.server(), "gina", TaskAccount::password());
        QVERIFY(desktop->login());
        m_sessions.push_back(std::move(desktop));
    }
}

void tst_NoteListBackend::cleanupTestCase()
{
    m_sessions.clear();
    m_fixture.stop();
}

QMap<QString, QString> tst_NoteListBackend::serverNotes(const QString& user)
{
    // A note is linked to its owner; its text lies in the explanation field.
    const QString sql = QStringLiteral(
        "SELECT n.guid || '|' || coalesce(hex(f.field_value), '') FROM entity_data n "
        "LEFT JOIN field_explanation_data f ON f.entity_id = n.entity_id "
        "JOIN types_entity t ON t.id = n.entity_type AND t.entity_type = 'note' "
        "WHERE n.deleted = 0 AND n.creator = (SELECT entity_id FROM entity_data WHERE guid = '%1')")
                            .arg(m_fixture.guid(user));
    bool ok = false;
    const QStringList lines = SqlRows::shell(m_fixture.path(), sql, &ok);
    if (!ok)
        qWarning() << "sqlite3 failed" << lines;
    QMap<QString, QString> notes;
    for (const QString& line : lines) {
        const QString hex = line.section(QLatin1Char('|'), 1);
        notes.insert(line.section(QLatin1Char('|'), 0, 0), QString::fromUtf8(QByteArray::fromHex(hex.toLatin1())));
    }
    return notes;
}

void tst_NoteListBackend::twoSessionsOfOneUserCreateAtOnce()
{
    Notes first(session(0));
    Notes second(session(1));
    QVERIFY(first.idle());
    QVERIFY(second.idle());
    QVERIFY(serverCaughtUp(session(0), Wait));
    QVERIFY(serverCaughtUp(session(1), Wait));
    const QMap<QString, QString> before = serverNotes("gina");

    // Three notes on each desk in the same turn: both sessions hear all six "NoteCreated"
    // pushes while their own creates are still on the way.
    QList<NoteObject*> made;
    QObject::connect(&first.backend, &NoteListBackend::createdNote, [&made](NoteObject* note) { made << note; });
    QObject::connect(&second.backend, &NoteListBackend::createdNote, [&made](NoteObject* note) { made << note; });
    const QStringList texts{"erste 1", "zweite 1", "erste 2", "zweite 2", "erste 3", "zweite 3"};
    for (int i = 0; i < texts.size(); ++i)
        (i % 2 ? second : first).backend.createNote(texts.at(i));
    QCOMPARE(made.size(), 6);

    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(made.cbegin(), made.cend(), [](NoteObject* n) { return !n->guid().isEmpty(); }),
                             Wait);
    QMap<QString, QString> expected;
    for (int i = 0; i < made.size(); ++i) {
        QCOMPARE(made.at(i)->text(), texts.at(i));
        expected.insert(made.at(i)->guid(), texts.at(i));
    }
    QCOMPARE(expected.size(), 6);
    // Each desk shows every note once, with its own text; the server holds the same.
    QMap<QString, QString> all = before;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        all.insert(it.key(), it.value());
    QTRY_COMPARE_WITH_TIMEOUT(first.byGuid(), all, Wait);
    QTRY_COMPARE_WITH_TIMEOUT(second.byGuid(), all, Wait);
    QCOMPARE(serverNotes("gina"), all);
}

void tst_NoteListBackend::noteTypedOnDuringItsCreateMakesOneServerNote()
{
    Notes notes(session(0));
    Notes other(session(1));
    QVERIFY(notes.idle());
    QVERIFY(other.idle());
    const int before = serverNotes("gina").size();

    // An empty card is only local; its first text creates it, the second is typed before the
    // answer came.
    QSignalSpy created(&notes.backend, &NoteListBackend::createdNote);
    notes.backend.createNote();
    QCOMPARE(created.count(), 1);
    auto* note = created.first().first().value<NoteObject*>();
    QCOMPARE(notes.rows().first(), note);
    QVERIFY(note->guid().isEmpty());
    notes.backend.setNoteText(note, "Einkauf");
    notes.backend.setNoteText(note, "Einkauf: Milch");
    notes.backend.setNoteColor(note, QColor("#336699"));
    QCOMPARE(note->text(), QStringLiteral("Einkauf: Milch"));

    QTRY_VERIFY_WITH_TIMEOUT(!note->guid().isEmpty(), Wait);
    QTRY_COMPARE_WITH_TIMEOUT(serverNotes("gina").value(note->guid()), QStringLiteral("Einkauf: Milch"), Wait);
    QCOMPARE(serverNotes("gina").size(), before + 1);
    QVERIFY(notes.idle());
    QCOMPARE(notes.byGuid().value(note->guid()), QStringLiteral("Einkauf: Milch"));
    QCOMPARE(note->color(), QColor("#336699"));
    // The other desk ends with the last text and the colour.
    QTRY_COMPARE_WITH_TIMEOUT(other.byGuid().value(note->guid()), QStringLiteral("Einkauf: Milch"), Wait);
    QCOMPARE(other.byGuid().size(), notes.byGuid().size());
}

void tst_NoteListBackend::failedCreateKeepsTheTypedText()
{
    Notes notes(session(0));
    QVERIFY(notes.idle());
    const QMap<QString, QString> before = serverNotes("gina");
    QSignalSpy failed(&notes.backend, &NoteListBackend::saveFailed);

    QCOMPARE(ServerPeer::askOn(session(0), Faults, "FailNext", {{"fragment", "INSERT INTO entity_data"}, {"count", 1}}).code,
             0);
    notes.backend.createNote("nicht verlieren");
    NoteObject* note = notes.rows().first();
    QVERIFY(failed.wait(Wait));
    QCOMPARE(failed.first().first().toString(), FailedText);
    QCOMPARE(note->text(), QStringLiteral("nicht verlieren"));
    QVERIFY(note->guid().isEmpty());
    QCOMPARE(serverNotes("gina"), before);

    // A reload keeps the card with what was typed; typing on saves it.
    notes.backend.load();
    QVERIFY(notes.idle());
    QVERIFY(notes.rows().contains(note));
    notes.backend.setNoteText(note, "nicht verlieren!");
    QTRY_VERIFY_WITH_TIMEOUT(!note->guid().isEmpty(), Wait);
    QCOMPARE(serverNotes("gina").value(note->guid()), QStringLiteral("nicht verlieren!"));
    QCOMPARE(failed.count(), 1);
}

void tst_NoteListBackend::cardDeletedDuringItsCreateStaysDeleted()
{
    Notes notes(session(0));
    Notes other(session(1));
    QVERIFY(notes.idle());
    QVERIFY(other.idle());
    const QMap<QString, QString> before = serverNotes("gina");

    // Deleted on the card before the server answered: the note the server made goes as well,
    // and no push brings it back on either desk.
    notes.backend.createNote("gleich weg");
    notes.backend.deleteNote(notes.rows().first());
    QVERIFY(notes.idle());
    QTRY_COMPARE_WITH_TIMEOUT(serverNotes("gina"), before, Wait);
    QVERIFY(serverCaughtUp(session(0), Wait));
    QVERIFY(notes.idle());
    QCOMPARE(notes.byGuid(), before);
    // The other desk may have shown it for a moment: its pushes end with the deletion.
    QTRY_COMPARE_WITH_TIMEOUT(other.byGuid(), before, Wait);
}

void tst_NoteListBackend::colourAndTextComeBackAsStored_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QColor>("read");
    // Markup, a placeholder and a mention are data; "008000" is how notes without a colour are
    // stored, so it reads as none.
    QTest::newRow("blue") << "<b>%1</b> @gina \u00fc" << QColor("#336699") << QColor("#336699");
    QTest::newRow("half transparent") << "  zwei  Leer " << QColor(0x11, 0x22, 0x33, 0x80) << QColor(0x11, 0x22, 0x33, 0x80);
    QTest::newRow("stored none") << "%1%2" << QColor("#008000") << QColor(Qt::transparent);
}

void tst_NoteListBackend::colourAndTextComeBackAsStored()
{
    QFETCH(QString, text);
    QFETCH(QColor, color);
    QFETCH(QColor, read);
    Notes notes(session(0));
    QVERIFY(notes.idle());
    QSignalSpy created(&notes.backend, &NoteListBackend::createdNote);
    notes.backend.createNote(text);
    auto* note = created.first().first().value<NoteObject*>();
    QTRY_VERIFY_WITH_TIMEOUT(!note->guid().isEmpty(), Wait);
    QVERIFY(notes.idle());
    notes.backend.setNoteColor(note, color);
    QCOMPARE(note->color(), color);
    QVERIFY(notes.idle());
    QVERIFY(serverCaughtUp(session(0), Wait));

    // A fresh page reads what the server holds.
    Notes reread(session(1));
    QVERIFY(reread.idle());
    NoteObject* shown = nullptr;
    for (NoteObject* row : reread.rows()) {
        if (row->guid() == note->guid())
            shown = row;
    }
    QVERIFY(shown);
    QCOMPARE(shown->text(), text);
    QCOMPARE(shown->color(), read);
    QVERIFY(shown->creationDate().isValid());
    QCOMPARE(shown->creationDate().timeSpec(), Qt::LocalTime);
    QVERIFY(qAbs(shown->creationDate().secsTo(QDateTime::currentDateTime())) < 120);
}

QTEST_GUILESS_MAIN(tst_NoteListBackend)
#include "tst_notelistbackend.moc"
