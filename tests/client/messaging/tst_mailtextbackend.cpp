// The message composer and its highlighter, on a QML text control's document:
// - every reader of a message finds the same mentions and tags: the highlighter's entries and
//   colours, the completion under the cursor, the reply text, the token field and the users the
//   real server notifies;
// - one highlighter per document colours mentions and tags and marks only the other words that
//   no dictionary knows, whichever of composer and spell checker comes first;
// - a message sent through the real server on 127.0.0.1 reaches its recipient's session live,
//   with the text's tags on it;
// - every failed send ends visibly (an error text, the composer idle) and keeps the text.

#include "foundation/asyncresult.h"
#include "foundation/busyobject.h"
#include "foundation/palette.h"
#include "framework/mentiontokenizer.h"
#include "framework/responsetext.h"
#include "messaging/mailclient.h"
#include "messaging/mailsemantics.h"
#include "messaging/mailtextbackend.h"
#include "protocol/dispatchresult.h"
#include "connection/clientdispatchproxy.h"
#include "spellcheck/spellcheckbackend.h"
#include "support/asyncoutcome.h"
#include "support/desktopsession.h"
#include "support/failnextfunction.h"
#include "support/privateuserfolders.h"
#include "support/servercaughtup.h"
#include "support/serverpeer.h"
#include "support/spellcheckdocument.h"
#include "support/standinserver.h"
#include "support/taskserverfixture.h"
#include "support/testmodule.h"
#include "tags/activetagsbackend.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <memory>

namespace {

// The limit in milliseconds for every wait on a server or a signal here. It only bounds a failure,
// as a wait ends as soon as its condition holds.
constexpr int Wait = TaskServerFixture::Wait;
// The fault module is registered under this name, and the FailNext requests are addressed to it.
const QString Faults = QStringLiteral("MailTestFaults");
// Shared by three rows of failedSendKeepsTheText: the error answer, the answer without a guid and
// the missing connection.
const QString CreateFailed = QStringLiteral("Fehler: Mail konnte nicht erstellt werden.");

// A plain-text TextEdit, as the message input's text control.
struct TextControl
{
    // The QML is given inline, so create() can follow setData() at once. The caller owns the
    // created object. Were creation to fail, item would be null and every other method here would
    // dereference it.
    explicit TextControl(QQmlEngine& engine)
    {
        QQmlComponent component(&engine);
        component.setData("import QtQuick 2.15\nTextEdit { textFormat: TextEdit.PlainText }\n", QUrl());
        item.reset(qobject_cast<QQuickItem*>(component.create()));
    }

    // The document belongs to the item, so neither pointer may be used after the control is gone.
    QQuickTextDocument* document() const { return item->property("textDocument").value<QQuickTextDocument*>(); }
    QTextDocument* text() const { return document()->textDocument(); }
    // Goes through the QML property as a binding would, so the document changes and an attached
    // highlighter runs.
    void setText(const QString& value) { item->setProperty("text", value); }
    QString plainText() const { return item->property("text").toString(); }

    std::unique_ptr<QQuickItem> item;
};

// The composer on a control, applying its content updates as the view does.
struct Composer
{
    // The text is applied before the cursor, because the position counts in the new text. The
    // lambda holds this object's address, so a Composer has to stay where it was built; with the
    // backend as context the connection ends together with it.
    Composer(QQmlEngine& engine, OrvoSession* session)
        : control(engine)
    {
        backend.setSession(session);
        backend.setTextDocument(control.document());
        QObject::connect(&backend, &MailTextBackend::contentUpdate, &backend, [this](const QString& text, int cursor) {
            control.setText(text);
            backend.setCursorPosition(cursor);
        });
    }

    // The entries of every block as "m:name" or "t:name", in document order.
    QStringList entries() const
    {
        QStringList found;
        for (QTextBlock block = control.text()->begin(); block.isValid(); block = block.next()) {
            // A block that was never highlighted has no user data. The cast then gives null and
            // the loop below gets an empty vector.
            const auto* list = dynamic_cast<const MailSyntaxHighlighter::BlockList*>(block.userData());
            for (const MailSyntaxHighlighter::Block& entry : list ? list->blocks : QVector<MailSyntaxHighlighter::Block>())
                found << QStringLiteral("%1:%2").arg(entry.kind == MailSyntaxHighlighter::Block::Tag ? "t" : "m", entry.name);
        }
        return found;
    }

    // Declared before the backend and so destroyed after it: the document is still there when the
    // backend goes.
    TextControl control;
    MailTextBackend backend;
};

// The foreground of the character at a document position.
QColor colourAt(const QTextDocument& doc, int position)
{
    // Format ranges count from the start of their block, so the document position is converted
    // first. In "Hallo\n@gina" position 6 is offset 0 of the second block.
    const QTextBlock block = doc.findBlock(position);
    const int inBlock = position - block.position();
    QColor colour;
    // A syntax highlighter keeps its formats in the block's layout, not in the character formats
    // of the text, so a text cursor would not show them. Ranges are half open. Where several cover
    // the character the last one wins; where none does, the result is an invalid colour, which
    // equals no real one.
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        if (range.start <= inBlock && inBlock < range.start + range.length)
            colour = range.format.foreground().color();
    }
    return colour;
}

// A token as typed ("@gina", "#x", "|x") as "m:name" or "t:name"; the bar is part of a name.
QString entryOf(const QString& token)
{
    // "#x" becomes "t:x", "@gina" becomes "m:gina" and "|gina" becomes "m:|gina". The prefix is
    // two characters long, which callers rely on when they cut it off with mid(2).
    if (token.startsWith(QLatin1Char('#')))
        return QStringLiteral("t:") + token.mid(1);
    return QStringLiteral("m:") + (token.startsWith(QLatin1Char('@')) ? token.mid(1) : token);
}

} // namespace

class tst_MailTextBackend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void everyReaderFindsTheSameMentions_data();
    void everyReaderFindsTheSameMentions();
    void oneHighlighterColoursAndChecks_data();
    void oneHighlighterColoursAndChecks();
    void completionUnderTheCursor_data();
    void completionUnderTheCursor();
    void sentMessageReachesTheRecipient();
    void failedTagSaveStillSends();
    void failedSendKeepsTheText_data();
    void failedSendKeepsTheText();
    void secondSendWhileSending();
    void noteSendsOnlyTextAndObject();
    void highlighterWithoutReceiver();
    void otherUserClears();

private:
    // The login names of the users the server notified of the message, sorted.
    QStringList notified(const QString& mailGuid) const;
    // The tag names the server holds on the message, sorted.
    QStringList tagsOf(const QString& mailGuid) const;
    // Restarts the silent request's own timer short, in its module's thread: the real time-out.
    bool timeOutNow(OrvoSession& session);

    // Declared first and so destroyed last: the private user folders lie in it and must outlast
    // the sessions and servers below.
    QTemporaryDir m_dir;
    QQmlEngine m_engine;
    TaskServerFixture m_fixture;
    // Takes the place of the module that creates messages, for this one function.
    StandInServer m_standIn{QStringLiteral("MailServer"), {QStringLiteral("MailCreate")}};
    TaskAccount m_standInAccount;
    // Held by pointer so that the sessions can be made after the server has started and dropped
    // before it stops.
    std::unique_ptr<DesktopSession> m_admin;
    std::unique_ptr<DesktopSession> m_gina;
};

// The order matters: the user folders are redirected before any session can touch them, the
// fixture is set up before it starts, and the sessions log in once it runs. If a check fails here,
// Qt Test runs none of the test functions.
void tst_MailTextBackend::initTestCase()
{
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    QVERIFY(SpellcheckDocument::loadSharedDictionaries());
    m_fixture.setup.sessions = QStringList{QStringLiteral("admin")};
    // Adds a module to the real server whose FailNext function makes database statements fail on
    // request. This is how tests get a server error from otherwise unchanged server code.
    m_fixture.setup.modules = [](QList<AppServer::ServerModule*>& modules) {
        modules.append(new TestModule(Faults, {new FailNextFunction}));
    };
    QVERIFY(m_fixture.start());
    m_admin = std::make_unique<DesktopSession>();
    m_admin->useAccount(m_fixture.server(), QStringLiteral("admin"), QString());
    m_gina = std::make_unique<DesktopSession>();
    m_gina->useAccount(m_fixture.server(), QStringLiteral("gina"), TaskAccount::password());
    QVERIFY(m_admin->login());
    QVERIFY(m_gina->login());
    QVERIFY(m_standIn.start(m_standInAccount));
}

// Clients go before their servers, so no session sees its connection break while it is being torn
// down.
void tst_MailTextBackend::cleanupTestCase()
{
    m_gina.reset();
    m_admin.reset();
    m_standIn.stop();
    m_fixture.stop();
}

// Reads the server's tables instead of asking the client. A link row joins the message, the user
// and the option naming the field; only the 'notification' field counts. The guids found are
// turned into login names through the fixture's account. Sorting is needed because the statement
// sets no order.
QStringList tst_MailTextBackend::notified(const QString& mailGuid) const
{
    // Guids are the server's own braced UUID texts, safe inside the shell's statement.
    const QStringList guids = m_fixture.shell(
        QStringLiteral("SELECT u.guid FROM field_relative_data l"
                       " JOIN field_relative_options o ON o.id = l.field_option_id"
                       " JOIN entity_data m ON m.entity_id = l.entity_id"
                       " JOIN entity_data u ON u.entity_id = l.field_value_id"
                       " WHERE o.field_value = 'notification' AND m.guid = '%1'")
            .arg(mailGuid));
    QStringList names;
    for (const QString& guid : guids) {
        // An empty line of the shell's output is no user.
        if (!guid.isEmpty())
            names << m_fixture.account.labelOf(guid);
    }
    names.sort();
    return names;
}

// Follows the message's tag links to the tags and on to their names. Tags marked deleted are left
// out, so a link to one does not count as a tag on the message.
QStringList tst_MailTextBackend::tagsOf(const QString& mailGuid) const
{
    QStringList names = m_fixture.shell(
        QStringLiteral("SELECT n.field_value FROM field_tag_data t"
                       " JOIN entity_data o ON o.entity_id = t.entity_id"
                       " JOIN entity_data g ON g.entity_id = t.field_value_id AND g.deleted = 0"
                       " JOIN field_name_data n ON n.entity_id = g.entity_id"
                       " WHERE o.guid = '%1'")
            .arg(mailGuid));
    // Drops empty output lines, so a message without tags gives an empty list and not a list with
    // one empty name.
    names.removeAll(QString());
    names.sort();
    return names;
}

bool tst_MailTextBackend::timeOutNow(OrvoSession& session)
{
    QString request;
    const bool received = QTest::qWaitFor(
        [&] {
            // The request may not have arrived on the first look, so this is repeated until a
            // MailCreate shows up or the wait ends.
            for (const StandInScript::Request& seen : m_standIn.script->takeReceived()) {
                if (seen.function == QLatin1String("MailCreate"))
                    request = seen.requestGuid;
            }
            return !request.isEmpty();
        },
        Wait);
    if (!received)
        return false;
    // Exactly one module may wait for this guid; with none or several it would be unclear whose
    // timer to restart.
    const QList<AppServer::ClientModule*> waiting = session.dispatchProxy(OrvoSession::Main)->routesFor(request);
    if (waiting.size() != 1)
        return false;
    AppServer::ClientModule* module = waiting.first();
    // A Qt timer may only be started and stopped in the thread of its object. The queued call runs
    // there, and request is captured by value because this function has returned by then.
    return QMetaObject::invokeMethod(
        module,
        [module, request] {
            // The running timer goes first, so that one timer is left for the request.
            module->killReceiveTimeout(request);
            module->startReceiveTimeout(request, 1);
        },
        Qt::QueuedConnection);
}

void tst_MailTextBackend::everyReaderFindsTheSameMentions_data()
{
    QTest::addColumn<QString>("text");
    // The tokens as typed, in text order.
    QTest::addColumn<QStringList>("tokens");
    QTest::newRow("mention and tag") << "Hallo @aberg und #release" << QStringList{"@aberg", "#release"};
    QTest::newRow("comma ends the name") << "@gina, bitte" << QStringList{"@gina"};
    QTest::newRow("second line") << "Hallo\n@gina" << QStringList{"@gina"};
    QTest::newRow("after a tab") << "Hallo\t@gina #x" << QStringList{"@gina", "#x"};
    // A sign counts only at the start of the text or after white space. The second @ ends the
    // first name but begins no mention of its own.
    QTest::newRow("written together") << "@aberg@gina" << QStringList{"@aberg"};
    QTest::newRow("mail address") << "an mail@gina.de" << QStringList{};
    // The bar counts as a mention for the highlighter, but stays in the name: the entry is
    // "m:|gina", and gina is not notified.
    QTest::newRow("bar in the sign's place") << "a |gina" << QStringList{"|gina"};
    // The name is "gina|x", which is no user's, so a reader that stopped at the bar would wrongly
    // notify gina.
    QTest::newRow("bar inside the name") << "@gina|x" << QStringList{"@gina|x"};
    // Tags and users are told apart by the sign alone; this one gets the tag colour and notifies
    // nobody.
    QTest::newRow("tag named like a user") << "#gina" << QStringList{"#gina"};
    QTest::newRow("underscore") << "@gina_b" << QStringList{"@gina_b"};
    QTest::newRow("umlauts") << "#Grüße @owner" << QStringList{"#Grüße", "@owner"};
    // Two entries and two colours, but one token in the reply text and one notified user.
    QTest::newRow("repeated") << "@gina und @gina" << QStringList{"@gina", "@gina"};
    QTest::newRow("lone signs") << "@ # | x" << QStringList{};
}

// Sends one text through all the readers and holds each against lists derived from the same row. A
// change to the mention syntax in one reader alone therefore fails here.
void tst_MailTextBackend::everyReaderFindsTheSameMentions()
{
    QFETCH(QString, text);
    QFETCH(QStringList, tokens);
    // For "@gina und @gina" expected holds "m:gina" twice, distinct "@gina" once and users "gina"
    // once. The highlighter and token field are held to the first list, the reply text to the
    // second, the server to the third.
    QStringList expected;
    QStringList distinct;
    QStringList users;
    for (const QString& token : tokens) {
        expected << entryOf(token);
        if (!distinct.contains(token))
            distinct << token;
        const QString entry = entryOf(token);
        // Only a token with the real @ sign that names an existing account can notify somebody;
        // mid(2) cuts off the "m:".
        if (token.startsWith(QLatin1Char('@')) && TaskAccount::users().contains(entry.mid(2)) && !users.contains(entry.mid(2)))
            users << entry.mid(2);
    }
    // Matches the order in which notified() returns its names.
    users.sort();

    // The highlighter: one entry and one colour per token.
    Composer composer(m_engine, &m_admin->session);
    composer.control.setText(text);
    QCOMPARE(composer.entries(), expected);
    for (QTextBlock block = composer.control.text()->begin(); block.isValid(); block = block.next()) {
        const auto* list = dynamic_cast<const MailSyntaxHighlighter::BlockList*>(block.userData());
        // The conditional yields a copy of the vector, so moving the cursor in the loop cannot
        // disturb the iteration.
        for (const MailSyntaxHighlighter::Block& entry : list ? list->blocks : QVector<MailSyntaxHighlighter::Block>()) {
            const QColor wanted = entry.kind == MailSyntaxHighlighter::Block::Tag ? MailSyntaxHighlighter::tagColor() : MailSyntaxHighlighter::userColor();
            // Start and end of an entry are positions in the document, not in its block, so they
            // fit colourAt() and setCursorPosition() on the second line too.
            QCOMPARE(colourAt(*composer.control.text(), entry.start), wanted);
            // Completion: the name under the cursor at the name's end.
            composer.backend.setCursorPosition(entry.end);
            QCOMPARE(composer.backend.currentFilter(), entry.name);
            QCOMPARE(composer.backend.cursorOverTag(), entry.kind == MailSyntaxHighlighter::Block::Tag);
            QCOMPARE(composer.backend.cursorOverUser(), entry.kind == MailSyntaxHighlighter::Block::Mention);
        }
    }
    // Tags alone do not count: "#gina" must give false.
    QCOMPARE(composer.backend.hasUsernameBlocks(), std::any_of(expected.cbegin(), expected.cend(), [](const QString& e) {
                 return e.startsWith(QLatin1String("m:"));
             }));

    // The reply text: each token once.
    QCOMPARE(MailSemantics::instance()->makeReplyText(text, QString(), QString()),
             distinct.isEmpty() ? QString() : distinct.join(QLatin1Char(' ')) + QLatin1Char(' '));

    // The token field.
    QStringList fieldTokens;
    QStringList fieldEntries;
    // Each token arrives as a map with its typed text, its name without the sign and its kind. The
    // kind is rewritten as "m" or "t" to compare with the same expected list.
    for (const QVariant& token : MentionTokenizer::tokens(text)) {
        const QVariantMap map = token.toMap();
        fieldTokens << map.value(QStringLiteral("text")).toString();
        fieldEntries << QStringLiteral("%1:%2").arg(map.value("kind").toInt() == MentionTokenizer::Tag ? "t" : "m",
                                                    map.value("name").toString());
    }
    QCOMPARE(fieldTokens, tokens);
    QCOMPARE(fieldEntries, expected);

    // The server: the message without recipients goes to the users its text mentions.
    QSignalSpy sent(&composer.backend, &MailTextBackend::mailSentOk);
    // With an empty text argument the composer sends the text of its document. The empty recipient
    // list leaves it to the server to find the users from the mentions.
    const AsyncOutcome outcome = outcomeOf(composer.backend.sendMail(QString(), QString(), QString(), {}), Wait);
    QVERIFY(outcome.success);
    QCOMPARE(sent.count(), 1);
    // The first argument of mailSentOk is the new message's guid, which leads to the rows the
    // server wrote.
    QCOMPARE(notified(sent.first().first().toString()), users);
}

void tst_MailTextBackend::oneHighlighterColoursAndChecks_data()
{
    QTest::addColumn<bool>("spellcheckFirst");
    QTest::newRow("spell checker first") << true;
    QTest::newRow("composer first") << false;
}

// Composer and spell checker each want a highlighter on the same document. Whichever comes second
// must end up sharing one that does both jobs; two would overwrite each other's formats in the
// layout.
void tst_MailTextBackend::oneHighlighterColoursAndChecks()
{
    QFETCH(bool, spellcheckFirst);
    TextControl control(m_engine);
    MailTextBackend composer;
    SpellcheckBackend spellcheck;
    spellcheck.setEnabled(true);
    if (spellcheckFirst)
        spellcheck.setTextDocument(control.document());
    composer.setTextDocument(control.document());
    if (!spellcheckFirst)
        spellcheck.setTextDocument(control.document());
    control.setText(QStringLiteral("@bob Hauss #release"));

    QTextDocument& doc = *control.text();
    // Only the unknown word is marked, with its start position: "@bob" takes 0 to 3 and the blank
    // 4, so "Hauss" begins at 5. Neither "bob" nor "release" may be listed.
    QCOMPARE(SpellcheckDocument::colouredWords(doc), QStringList{QStringLiteral("5:Hauss")});
    // Positions 0 and 3 are the sign and last letter of the mention, and 4 is the blank after it,
    // already in the base colour. Position 10 is the blank before the tag's sign and is expected
    // in the tag colour; 18 is the tag's last letter.
    QCOMPARE(colourAt(doc, 0), MailSyntaxHighlighter::userColor());
    QCOMPARE(colourAt(doc, 3), MailSyntaxHighlighter::userColor());
    QCOMPARE(colourAt(doc, 10), MailSyntaxHighlighter::tagColor());
    QCOMPARE(colourAt(doc, 18), MailSyntaxHighlighter::tagColor());
    QCOMPARE(colourAt(doc, 4), MailSyntaxHighlighter::baseColor());
    // Both must hand out the same object, not two of the same kind.
    QCOMPARE(spellcheck.highlighter(), composer.highlighter());
    QVERIFY(spellcheck.enabled());
    QVERIFY(!spellcheck.isWordOk(QStringLiteral("Hauss")));
    // The replaced plain highlighter leaves once events run: one highlighter on the document.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A highlighter is a child of its document, so a leftover one would be found here.
    QCOMPARE(doc.findChildren<QSyntaxHighlighter*>().size(), 1);

    // Spell checking off: the mention and tag keep their colours, nothing is red.
    spellcheck.setEnabled(false);
    // Switching off has to repaint at once: nothing touches the text in between.
    QCOMPARE(SpellcheckDocument::colouredWords(doc), QStringList{});
    QCOMPARE(colourAt(doc, 10), MailSyntaxHighlighter::tagColor());
}

void tst_MailTextBackend::completionUnderTheCursor_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("completed");
    QTest::addColumn<int>("completedCursor");
    QTest::addColumn<QString>("closed");
    // The sign stands at 6 and "anna" takes 7 to 10; with the blank at 11 the cursor lands on 12.
    QTest::newRow("at the end") << "Hallo @an" << 9 << "an" << "Hallo @anna " << 12 << "Hallo @an ";
    QTest::newRow("between sign and name") << "Hallo @an" << 7 << "an" << "Hallo @anna " << 12 << "Hallo @an ";
    // The cursor stands before the sign and so outside the block. A completed cursor of -1 means
    // that no contentUpdate is expected.
    QTest::newRow("before the sign") << "Hallo @an" << 6 << "" << "Hallo @an" << -1 << "Hallo @an";
    // The blank is added even though one follows already, hence two in the result. The cursor
    // stops at 6, between them.
    QTest::newRow("tag in the middle") << "#re und mehr" << 2 << "re" << "#anna  und mehr" << 6 << "#re  und mehr";
    // The line break counts as one position: the sign is at 2, the cursor at the name's end is 5,
    // and the completed text is 8 long.
    QTest::newRow("second line") << "x\n@an" << 5 << "an" << "x\n@anna " << 8 << "x\n@an ";
    QTest::newRow("no block") << "Hallo" << 3 << "" << "Hallo" << -1 << "Hallo";
}

// Completing writes the name and one blank after the sign; closing puts a blank after the block.
// Without a block under the cursor neither asks for a change.
void tst_MailTextBackend::completionUnderTheCursor()
{
    QFETCH(QString, text);
    QFETCH(int, cursor);
    QFETCH(QString, filter);
    QFETCH(QString, completed);
    QFETCH(int, completedCursor);
    QFETCH(QString, closed);
    // Completing and closing each get a new composer, because the first would change the text that
    // the second starts from.
    for (bool complete : {true, false}) {
        // No session is needed to find the block under the cursor or to change it.
        Composer composer(m_engine, nullptr);
        composer.control.setText(text);
        composer.backend.setCursorPosition(cursor);
        QCOMPARE(composer.backend.currentFilter(), filter);
        // Watching starts after the text and cursor are set, so only the update of the tested call
        // is counted.
        QSignalSpy updates(&composer.backend, &MailTextBackend::contentUpdate);
        if (complete)
            composer.backend.setCurrentBlockToText(QStringLiteral("anna"));
        else
            composer.backend.closeCurrentBlock();
        QCOMPARE(updates.count(), completedCursor < 0 ? 0 : 1);
        // Checks what the control shows after the Composer has applied the update, so a wrong text
        // in the signal would show here.
        QCOMPARE(composer.control.plainText(), complete ? completed : closed);
        if (complete && completedCursor >= 0)
            QCOMPARE(updates.first().at(1).toInt(), completedCursor);
    }
}

// Admin writes to gina, and gina's own session must learn of it by push. The message is then also
// checked in the server's tables, for its tags and its notified user.
void tst_MailTextBackend::sentMessageReachesTheRecipient()
{
    auto* pushes = m_gina->session.createClient<AppServer::MailClient>(OrvoSession::Main);
    QVERIFY(pushes);
    // Subscribing only sends requests; they are not yet in force when the loop ends.
    for (const QString& id : AppServer::MailClient::pushIds())
        pushes->listenToPushEvent(id);
    QSignalSpy created(pushes, &AppServer::MailClient::sigPushMailCreated);
    // Waits until the server has handled gina's subscriptions. The message travels on admin's
    // connection and could otherwise be created before gina listens.
    QVERIFY(serverCaughtUp(m_gina->session, Wait));

    Composer composer(m_engine, &m_admin->session);
    // Switched on before the text is set; the names then come from the text, without their signs.
    composer.backend.setHasActiveTagsBackend(true);
    composer.control.setText(QStringLiteral("Bitte ansehen #release #wichtig"));
    QCOMPARE(composer.backend.activeTags()->tagNames(), (QStringList{"release", "wichtig"}));
    QSignalSpy ok(&composer.backend, &MailTextBackend::mailSentOk);
    QSignalSpy failed(&composer.backend, &MailTextBackend::mailSentError);
    QSignalSpy sending(&composer.backend, &MailTextBackend::sendingMailChanged);
    // The text mentions nobody, so gina can only be notified through this recipient list.
    AsyncResult* result = composer.backend.sendMail(QString(), QString(), QString(), {m_fixture.guid("gina")});
    // Must hold straight after the call, before any event runs, so that the view can lock its
    // input in time.
    QVERIFY(composer.backend.sendingMail());
    QVERIFY(outcomeOf(result, Wait).success);
    // The signal may have come while the result was awaited. wait() looks only for a further
    // emission, so the count is asked first.
    QVERIFY(ok.count() == 1 || ok.wait(Wait));
    const QString guid = ok.first().first().toString();
    QVERIFY(!guid.isEmpty());
    QCOMPARE(failed.count(), 0);
    // Two changes: to sending and back to idle.
    QCOMPARE(sending.count(), 2);
    QVERIFY(!composer.backend.sendingMail());
    // The tags are on the message when mailSentOk arrives.
    QCOMPARE(tagsOf(guid), (QStringList{"release", "wichtig"}));
    QCOMPARE(notified(guid), QStringList{"gina"});

    // The push travels on a different connection than the answer, so it may come before or after
    // it.
    QVERIFY(created.count() > 0 || created.wait(Wait));
    // Argument 0 is the message's guid, 3 its sender and 4 its recipients.
    QCOMPARE(created.first().at(0).toString(), guid);
    QCOMPARE(created.first().at(3).toString(), TestServer::adminGuid());
    QCOMPARE(created.first().at(4).toStringList(), QStringList{m_fixture.guid("gina")});
    pushes->setDone();
}

// Message and tags are saved separately. If only the tags fail, the message exists and must be
// reported as sent, while the user still sees an error about the tags.
void tst_MailTextBackend::failedTagSaveStillSends()
{
    Composer composer(m_engine, &m_admin->session);
    composer.backend.setHasActiveTagsBackend(true);
    composer.control.setText(QStringLiteral("Notiz #kaputt"));
    QSignalSpy ok(&composer.backend, &MailTextBackend::mailSentOk);
    QSignalSpy failed(&composer.backend, &MailTextBackend::mailSentError);
    // Makes the next hundred statements that contain the tag table's name fail; the message itself
    // can still be stored. Code 0 says that the module has accepted this.
    QCOMPARE(ServerPeer::askOn(m_admin->session, Faults, "FailNext", {{"fragment", "field_tag_data"}, {"count", 100}}).code, 0);
    const AsyncOutcome outcome = outcomeOf(composer.backend.sendMail(QString(), QString(), QString(), {}), Wait);
    // The fault stays armed until the error has been reported. Taken back sooner, it could miss
    // the tag save.
    QVERIFY(QTest::qWaitFor([&] { return failed.count() > 0; }, Wait));
    // A count of 0 disarms it. This comes before the outcome is judged, because a failing check
    // leaves the function at once and would leave the fault to later tests.
    QCOMPARE(ServerPeer::askOn(m_admin->session, Faults, "FailNext", {{"count", 0}}).code, 0);
    // Both signals are expected for one send: mailSentOk for the message and mailSentError for its
    // tags.
    QVERIFY(outcome.success);
    QCOMPARE(ok.count(), 1);
    QCOMPARE(failed.first().first().toString(), QStringLiteral("Fehler: Tags konnten nicht gespeichert werden."));
    QCOMPARE(tagsOf(ok.first().first().toString()), QStringList{});
    QVERIFY(!composer.backend.sendingMail());
}

void tst_MailTextBackend::failedSendKeepsTheText_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    // What the AsyncResult carries, apart from the text shown to the user. An invalid QVariant
    // means that the result fails without an error value.
    QTest::addColumn<QVariant>("resultError");
    QTest::newRow("error answer") << "refused" << "Hallo @gina" << CreateFailed
                                  << QVariant(int(AppServer::DispatchResult::ExecError));
    QTest::newRow("answer without guid") << "no guid" << "Hallo @gina" << CreateFailed << QVariant();
    QTest::newRow("time-out") << "silent" << "Hallo @gina" << "Fehler: Server reagiert nicht." << QVariant();
    QTest::newRow("not connected") << "not connected" << "Hallo @gina" << CreateFailed << QVariant();
    const QString empty = QStringLiteral("Fehler: Nachricht ohne Text kann nicht erstellt werden.");
    // Here the result carries the same text as the signal.
    QTest::newRow("empty text") << "empty" << "" << empty << QVariant(empty);
}

// Picks a session that fails in the row's way, sends once and then makes the same checks for all
// rows. The branches differ only in the session used and in what is armed beforehand.
void tst_MailTextBackend::failedSendKeepsTheText()
{
    QFETCH(QString, how);
    QFETCH(QString, text);
    QFETCH(QString, error);
    QFETCH(QVariant, resultError);
    // Never logged in, so it stands for a client without a connection.
    OrvoSession unconnected;
    OrvoSession* session = &m_admin->session;
    m_standIn.script->clear();
    if (how == QLatin1String("no guid") || how == QLatin1String("silent")) {
        if (how == QLatin1String("silent"))
            m_standIn.script->keepSilent(QStringLiteral("MailCreate"));
        else
            m_standIn.script->answer(QStringLiteral("MailCreate"), {});
        auto* client = m_standIn.plainClient<AppServer::MailClient>(QStringLiteral("gina"), TaskAccount::password(), true);
        QVERIFY(client);
        client->setDone();
        session = &m_standIn.lastPeer().session;
    } else if (how == QLatin1String("not connected")) {
        session = &unconnected;
    } else if (how == QLatin1String("refused")) {
        // Every new message needs an INSERT, so the real server has to answer with an error.
        QCOMPARE(ServerPeer::askOn(*session, Faults, "FailNext", {{"fragment", "INSERT"}, {"count", 100}}).code, 0);
    }

    Composer composer(m_engine, session);
    composer.control.setText(text);
    QSignalSpy ok(&composer.backend, &MailTextBackend::mailSentOk);
    QSignalSpy failed(&composer.backend, &MailTextBackend::mailSentError);
    QSignalSpy sending(&composer.backend, &MailTextBackend::sendingMailChanged);
    AsyncResult* result = composer.backend.sendMail(QString(), QString(), QString(), {});
    // Comes between sending and waiting: the request must be on its way, and without this the
    // result would take the full regular time-out.
    if (how == QLatin1String("silent"))
        QVERIFY(timeOutNow(*session));
    const AsyncOutcome outcome = outcomeOf(result, Wait);
    // Disarmed before the checks, for the real server is shared with the other tests.
    if (how == QLatin1String("refused"))
        QCOMPARE(ServerPeer::askOn(*session, Faults, "FailNext", {{"count", 0}}).code, 0);
    // Finished and failed are asked separately, so a result that never ends is not taken for a
    // failed one.
    QVERIFY(outcome.finished);
    QVERIFY(!outcome.success);
    QCOMPARE(outcome.error, resultError);
    // The signal may follow the result, so it gets its own wait. The count then makes sure that
    // the error is shown once.
    QVERIFY(QTest::qWaitFor([&] { return failed.count() > 0; }, Wait));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().first().toString(), error);
    QCOMPARE(ok.count(), 0);
    QVERIFY(!composer.backend.sendingMail());
    // An empty text is refused before sending begins, so the state never changes; the other rows
    // go to sending and back.
    QCOMPARE(sending.count(), text.isEmpty() ? 0 : 2);
    // Nothing cleared: the text is there to be sent again.
    QCOMPARE(composer.control.plainText(), text);
    QCOMPARE(composer.backend.text(), text);
    // A later test must not meet the silent or empty answer.
    m_standIn.script->clear();
}

// A send while one is under way fails at once and sends nothing; the first one still ends well.
void tst_MailTextBackend::secondSendWhileSending()
{
    Composer composer(m_engine, &m_admin->session);
    QSignalSpy ok(&composer.backend, &MailTextBackend::mailSentOk);
    QSignalSpy failed(&composer.backend, &MailTextBackend::mailSentError);
    // The text is passed as an argument, so the control stays empty. The result is not awaited
    // yet, which keeps this send under way during the next one.
    AsyncResult* first = composer.backend.sendMail(QString(), QString(), QStringLiteral("eins"), {});
    const AsyncOutcome second = outcomeOf(composer.backend.sendMail(QString(), QString(), QStringLiteral("zwei"), {}), Wait);
    QVERIFY(second.finished);
    QVERIFY(!second.success);
    QVERIFY(outcomeOf(first, Wait).success);
    QVERIFY(ok.count() == 1 || ok.wait(Wait));
    // Requests of one connection are answered in order: a second message would be answered by now.
    QVERIFY(serverCaughtUp(m_admin->session, Wait));
    // Delivers signals still queued, so that a second mailSentOk would be counted below.
    QCoreApplication::processEvents();
    QCOMPARE(ok.count(), 1);
    // The refusal shows only in the second result. An error signal would look like a failure of
    // the first message.
    QCOMPARE(failed.count(), 0);
}

// The board's note: a message about an object, without an answered message and recipients; only
// the text and the object travel.
void tst_MailTextBackend::noteSendsOnlyTextAndObject()
{
    // Two fixed, different guids, so that mixing up the new message and its object would be
    // noticed.
    const QString made = QStringLiteral("{0d8f5a2c-0000-4000-8000-000000000001}");
    const QString board = QStringLiteral("{0d8f5a2c-0000-4000-8000-000000000002}");
    m_standIn.script->clear();
    m_standIn.script->answer(QStringLiteral("MailCreate"), {{"guid", made}});
    auto* client = m_standIn.plainClient<AppServer::MailClient>(QStringLiteral("gina"), TaskAccount::password(), true);
    QVERIFY(client);
    client->setDone();
    // No text document is set: with a text argument the composer needs none.
    MailTextBackend composer;
    composer.setSession(&m_standIn.lastPeer().session);
    QSignalSpy ok(&composer, &MailTextBackend::mailSentOk);
    QVERIFY(outcomeOf(composer.sendMail(QString(), board, QStringLiteral("Spalte verschoben"), {}), Wait).success);
    QCOMPARE(ok.count(), 1);
    QCOMPARE(ok.first().first().toString(), made);
    const StandInScript::Request request = m_standIn.takeOneReceived();
    // The whole list of names is compared, so an answered message or recipients sent along as
    // empty values would fail here.
    QCOMPARE(request.names, (QStringList{"relatedObjGuid", "text"}));
    QCOMPARE(request.values.value("relatedObjGuid").toString(), board);
    QCOMPARE(request.values.value("text").toString(), QStringLiteral("Spalte verschoben"));
    m_standIn.script->clear();
}

// Without a receiver no match gets an entry: everything keeps the base colour, which follows the
// palette's theme on the next pass.
void tst_MailTextBackend::highlighterWithoutReceiver()
{
    // A bare document is enough, as the highlighter needs neither control nor composer.
    QTextDocument doc;
    MailSyntaxHighlighter highlighter(&doc);
    doc.setPlainText(QStringLiteral("Hallo @anna #x"));
    // Called directly, so the pass has run before the next line without any event loop.
    highlighter.rehighlight();
    const auto* list = dynamic_cast<const MailSyntaxHighlighter::BlockList*>(doc.begin().userData());
    // The pass leaves a list on the block even when nothing is entered. This tells "no entries"
    // from "not highlighted".
    QVERIFY(list);
    QVERIFY(list->blocks.isEmpty());
    QColor black(0, 0, 0);
    black.setAlphaF(0.66);
    // Position 7 is the first letter of "anna", where a mention would have its own colour.
    QCOMPARE(colourAt(doc, 7), black);
    Palette::instance()->setTheme(Palette::Dark);
    highlighter.rehighlight();
    // The palette is shared by the whole process. It is set back before the comparisons, since a
    // failing one leaves the function; the colours of the dark pass stay in the layout until the
    // next pass.
    Palette::instance()->setTheme(Palette::Light);
    QColor white(255, 255, 255);
    white.setAlphaF(0.66);
    QCOMPARE(colourAt(doc, 7), white);
    QCOMPARE(colourAt(doc, 0), white);
}

// Another user logging in on the session must not find the text of the one before.
void tst_MailTextBackend::otherUserClears()
{
    // Not connected: only its signal is used here.
    OrvoSession session;
    Composer composer(m_engine, &session);
    composer.control.setText(QStringLiteral("Geheim @an"));
    // Ten is the end of "Geheim @an", so a completion is open when the user changes and has to go
    // too.
    composer.backend.setCursorPosition(10);
    QCOMPARE(composer.backend.currentFilter(), QStringLiteral("an"));
    QSignalSpy updates(&composer.backend, &MailTextBackend::contentUpdate);
    // Emitted by hand in place of a second login, as the composer reacts to this signal alone.
    Q_EMIT session.loggedInUserGuidChanged();
    QCOMPARE(updates.count(), 1);
    // The backend asks for an empty text with the cursor at 0, and the Composer applies it as the
    // view would. The checks after it cover both sides, the control and the backend.
    QCOMPARE(updates.first(), (QVariantList{QString(), 0}));
    QCOMPARE(composer.control.plainText(), QString());
    QCOMPARE(composer.backend.currentFilter(), QString());
    QCOMPARE(composer.backend.cursorPosition(), 0);
}

// The QML text control needs a GUI application; a guiless main, as for tests of plain texts, would
// not do.
QTEST_MAIN(tst_MailTextBackend)
#include "tst_mailtextbackend.moc"
