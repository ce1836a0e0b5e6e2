// The messages area as its users meet it, against the real server on 127.0.0.1: Gina works in
// the window, Bob in a session of his own.
// - The message input colours "@bob" and "#release", marks only the unknown word, and completes
//   "@b" to "@bob " from the users.
// - A message card shows its writer, text, attached task and time, and starts a reply with the
//   writer's name; the reply sent is stored as the answer to the message.
// - A mention written in the composer ("Hallo @b" completed to "@bob ", "#release" added) reaches
//   Bob live: his newest list, his received count, his unread conversations and his open
//   conversation; reading it lowers his unread count again.
// - A refused message leaves the composer open and idle, with its text and the German error.
// - The composer sends with Enter and closes with Escape; every control has its names. A user
//   picked as recipient gets the message, and so does a user the text mentions.
// - Bob's message shows at the navigation's count and as an unread conversation; opened, it is
//   read, and Gina's answer written there goes to Bob (a refused one stays in the input). Conversations are archived and restored
//   one by one and all at once (Ctrl+E, Ctrl+A and Ctrl+E, Ctrl+U).
// - A long conversation shows its newest fifty messages and the older ones once the reader
//   scrolls to the top; a message list takes its next page of ten at its end.
// - The received list takes a new message in while shown, and announces one its search hides, to
//   be taken in on a click; a card marked as favourite shows in the favourites; the search
//   narrows the list, and the order chosen is kept in "MailLists" for every list. A message Gina
//   sends shows in her newest at once, and a reply names the message it answers and its writer.
// - Every time told relative to now moves on while it is shown: the conversation's messages, the
//   conversation list and the received cards read "vor 5 Minuten" once the clock went on by five.

#include "foundation/asyncresult.h"
#include "foundation/localclock.h"
#include "messaging/mailclient.h"
#include "messaging/mailconvo.h"
#include "messaging/mailconvobackend.h"
#include "messaging/mailconvoitem.h"
#include "messaging/mailitem.h"
#include "messaging/maillistbackend.h"
#include "messaging/maillistconfig.h"
#include "support/asyncoutcome.h"
#include "spellcheck/hunspellhighlighter.h"
#include "messaging/mailsyntaxhighlighter.h"
#include "support/desktopsession.h"
#include "support/failnextfunction.h"
#include "support/privateuserfolders.h"
#include "support/serverpeer.h"
#include "support/spellcheckdocument.h"
#include "support/sqlrows.h"
#include "support/taskaccount.h"
#include "support/testmodule.h"
#include "support/testserver.h"
#include "support/testserversetup.h"
#include "support/windowfixture.h"

#include <QFile>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <QScopeGuard>

#include <algorithm>
#include <memory>

namespace {

constexpr int Wait = 10000;
const QString Faults = QStringLiteral("MessagesWindowFaults");

// A message input and a card on one message, placed over the window for the shared controls.
const char* const ControlsSource = R"(
import QtQuick 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import "messages"

ColumnLayout {
    objectName: "controlsHost"
    width: 700
    height: 700
    z: 1000
    property alias mailGuid: mail.mailGuid
    property string madeTaskOf

    MailItem {
        id: mail
        session: orvoSession
        Component.onCompleted: initReplyBackend()
        onMailGuidChanged: load()
    }
    MessageInput {
        objectName: "input"
        label: "Nachricht"
        Layout.fillWidth: true
        Layout.preferredHeight: 120
    }
    MessageCard {
        objectName: "card"
        mail: mail
        Layout.fillWidth: true
        onMakeTaskRequested: parent.madeTaskOf = mailGuid
    }
}
)";

// The foreground of the character at a document position.
QColor colourAt(const QTextDocument& doc, int position)
{
    const QTextBlock block = doc.findBlock(position);
    QColor colour;
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        if (range.start <= position - block.position() && position - block.position() < range.start + range.length)
            colour = range.format.foreground().color();
    }
    return colour;
}

} // namespace

class tst_MessagesWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void inputColoursAndCompletes();
    void cardShowsMessageAndStartsReply();
    void mentionReachesRecipientLive();
    void refusedMessageKeepsComposer();
    void composerClosesWithEscape();
    void composerSendsToPickedUsers();
    void conversationIsReadAndAnswered();
    void receivedListAnnouncesFiltersAndSorts();
    void conversationPagesUpwards();
    void relativeTimesAdvance();
    void replyNamesTheMessageItAnswers();

private:
    void logInGina(WindowFixture& fixture);
    QQuickItem* placeControls(WindowFixture& fixture);
    // The messages page, with the composer open.
    void openComposer(WindowFixture& fixture);
    // Types text where the focus is, after what is there.
    static void typeOn(WindowFixture& fixture, const QString& text);
    // The row of the conversation list that shows that partner; -1 when none does.
    static int convoRow(WindowFixture& fixture, const QString& partner);
    // Gina's stored messages to the user with that text.
    int storedTo(const QString& user, const QString& text) const;
    int storedToBob(const QString& text) const { return storedTo(QStringLiteral("bob"), text); }
    // Bob's message with that text, attached to relatedGuid; its guid.
    QString sendAsBob(const QString& text, const QString& relatedGuid = QString());
    // A message of the session's user to the recipients, answering a message when given; its guid.
    static QString sendAs(OrvoSession& session, const QString& text, const QStringList& recipients,
                          const QString& answered = QString(), const QString& relatedGuid = QString());

    QTemporaryDir m_dir;
    TestServer m_server{[](QList<AppServer::ServerModule*>& modules) {
        modules.append(new TestModule(Faults, {new FailNextFunction}));
    }};
    TaskAccount m_account;
    std::unique_ptr<DesktopSession> m_bob;
};

void tst_MessagesWindow::initTestCase()
{
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    QVERIFY(SpellcheckDocument::loadSharedDictionaries());
    QVERIFY(m_server.prepare());
    {
        auto db = TestServerSetup::accountDatabase(m_server, m_account);
        QVERIFY(db);
        QVERIFY(m_account.addUser(db.get(), QStringLiteral("bob"), {QStringLiteral("Bob"), QStringLiteral("Brand")},
                                  {QStringLiteral("login"), QStringLiteral("write_task")}));
    }
    QVERIFY(m_server.start());
    m_bob = std::make_unique<DesktopSession>();
    m_bob->useAccount(m_server, QStringLiteral("bob"), TaskAccount::password());
    QVERIFY(m_bob->login());
}

void tst_MessagesWindow::cleanupTestCase()
{
    m_bob.reset();
}

void tst_MessagesWindow::logInGina(WindowFixture& fixture)
{
    QVERIFY(fixture.open());
    fixture.window()->resize(1200, 900);
    QVERIFY(fixture.logInNetwork(m_server.port(), m_server.certificate().certificate(), QStringLiteral("gina"),
                                 TaskAccount::password()));
    QTRY_VERIFY(fixture.item(QStringLiteral("shell.page")));
}

QQuickItem* tst_MessagesWindow::placeControls(WindowFixture& fixture)
{
    QQmlComponent component(&fixture.engine());
    component.setData(ControlsSource, QUrl(QStringLiteral("qrc:/OrvoClient/ControlsHost.qml")));
    auto* host = qobject_cast<QQuickItem*>(component.create(fixture.engine().rootContext()));
    if (!host) {
        qWarning("%s", qPrintable(component.errorString()));
        return nullptr;
    }
    host->setParent(fixture.window()->contentItem());
    host->setParentItem(fixture.window()->contentItem());
    return host;
}

QString tst_MessagesWindow::sendAs(OrvoSession& session, const QString& text, const QStringList& recipients,
                                   const QString& answered, const QString& relatedGuid)
{
    auto* client = session.createClient<AppServer::MailClient>(OrvoSession::Main);
    if (!client)
        return QString();
    QString guid;
    bool answeredOk = false;
    QObject context;
    connect(client, &AppServer::MailClient::sigMailCreated, &context, [&](bool, const QString& made) {
        guid = made;
        answeredOk = true;
    });
    client->createMail(text, answered, relatedGuid, recipients);
    client->setDone();
    static_cast<void>(QTest::qWaitFor([&] { return answeredOk; }, Wait));
    return guid;
}

QString tst_MessagesWindow::sendAsBob(const QString& text, const QString& relatedGuid)
{
    return sendAs(m_bob->session, text, {}, QString(), relatedGuid);
}

void tst_MessagesWindow::inputColoursAndCompletes()
{
    WindowFixture fixture;
    logInGina(fixture);
    QVERIFY(placeControls(fixture));

    // "@b" offers the users holding a "b"; Bob, whose login starts so, is the choice.
    fixture.type(QStringLiteral("input.text"), QStringLiteral("Hallo @b"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.isOpen(QStringLiteral("input.completion")), Wait);
    QTRY_VERIFY(fixture.item(QStringLiteral("input.completion.bob")));
    QTest::keyClick(fixture.window(), Qt::Key_Tab);
    QCOMPARE(fixture.text(QStringLiteral("input.text")), QStringLiteral("Hallo @bob "));
    QTRY_VERIFY(!fixture.isOpen(QStringLiteral("input.completion")));
    QVERIFY2(fixture.accessibilityFaults().isEmpty(), qPrintable(fixture.accessibilityFaults().join(", ")));

    // Escape closes the list and the text stays as typed.
    fixture.type(QStringLiteral("input.text"), QStringLiteral("@gi"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.isOpen(QStringLiteral("input.completion")), Wait);
    QTest::keyClick(fixture.window(), Qt::Key_Escape);
    QTRY_VERIFY(!fixture.isOpen(QStringLiteral("input.completion")));
    QCOMPARE(fixture.text(QStringLiteral("input.text")), QStringLiteral("@gi"));

    // Mention and tag in their colours, only the unknown word in red.
    fixture.type(QStringLiteral("input.text"), QStringLiteral("@bob Hauss #release"));
    auto* document = fixture.item(QStringLiteral("input.text"))->property("textDocument").value<QQuickTextDocument*>();
    QVERIFY(document);
    const QTextDocument& doc = *document->textDocument();
    QTRY_COMPARE(SpellcheckDocument::colouredWords(doc), QStringList{QStringLiteral("5:Hauss")});
    QCOMPARE(colourAt(doc, 1), MailSyntaxHighlighter::userColor());
    QCOMPARE(colourAt(doc, 3), MailSyntaxHighlighter::userColor());
    QCOMPARE(colourAt(doc, 12), MailSyntaxHighlighter::tagColor());
    QCOMPARE(colourAt(doc, 18), MailSyntaxHighlighter::tagColor());
    QCOMPARE(const_cast<QTextDocument&>(doc).findChildren<QSyntaxHighlighter*>().size(), 1);
}

void tst_MessagesWindow::cardShowsMessageAndStartsReply()
{
    WindowFixture fixture;
    logInGina(fixture);
    QQuickItem* host = placeControls(fixture);
    QVERIFY(host);
    const QString guid = sendAsBob(QStringLiteral("Bitte @gina prüfen #release"), m_account.guid(QStringLiteral("TP")));
    QVERIFY(!guid.isEmpty());
    host->setProperty("mailGuid", guid);

    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("card.sender")), QStringLiteral("Bob Brand"), Wait);
    QTRY_VERIFY(fixture.item(QStringLiteral("card.text"))->property("text").toString().contains(QStringLiteral("Bitte")));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("card.task.0")), QStringLiteral("TP"), Wait);
    QCOMPARE(fixture.text(QStringLiteral("card.time")), QStringLiteral("Jetzt"));
    QVERIFY2(fixture.accessibilityFaults().isEmpty(), qPrintable(fixture.accessibilityFaults().join(", ")));

    // The reply starts with the writer and the message's names and tags, the reader left out.
    fixture.click(QStringLiteral("card.reply"));
    QTRY_COMPARE(fixture.text(QStringLiteral("card.replyInput.text")), QStringLiteral("@bob #release "));
    typeOn(fixture, QStringLiteral("erledigt"));
    fixture.click(QStringLiteral("card.sendReply"));
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.item(QStringLiteral("card.replyInput")), Wait);
    // The server holds it as the answer to the message: Gina's newest sent message, whose chain
    // of answered messages is Bob's.
    MailListBackend sent;
    sent.setType(MailSemantics::Outbound);
    sent.setSession(&fixture.session());
    QSignalSpy sentLoaded(&sent, &MailListBackend::refreshDone);
    sent.loadMailList();
    QVERIFY(sentLoaded.wait(Wait));
    QVERIFY(!sent.items()->items().isEmpty());
    MailItem* reply = sent.items()->items().at(0);
    QTRY_COMPARE_WITH_TIMEOUT(reply->text(), QStringLiteral("@bob #release erledigt"), Wait);
    QSignalSpy chainLoaded(reply->replies(), &MailListBackend::refreshDone);
    reply->setSelected(true);
    QVERIFY(chainLoaded.wait(Wait));
    QCOMPARE(reply->replies()->items()->items().size(), 1);
    QCOMPARE(reply->replies()->items()->items().at(0)->mailGuid(), guid);
    fixture.click(QStringLiteral("card.makeTask"));
    QCOMPARE(host->property("madeTaskOf").toString(), guid);
}

void tst_MessagesWindow::openComposer(WindowFixture& fixture)
{
    fixture.click(QStringLiteral("nav.messages"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(QStringLiteral("messages.page")), Wait);
    QCOMPARE(fixture.text(QStringLiteral("messages.new")), QStringLiteral("Neue Nachricht"));
    fixture.click(QStringLiteral("messages.new"));
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("composer")));
}

void tst_MessagesWindow::typeOn(WindowFixture& fixture, const QString& text)
{
    for (const QChar c : text) {
        const Qt::Key key = c.isLetterOrNumber() && c.unicode() < 128 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Press, fixture.window(), key, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, fixture.window(), key, QString(c), Qt::NoModifier);
    }
}

void tst_MessagesWindow::mentionReachesRecipientLive()
{
    // Bob's side: his lists, his conversations and his open conversation with Gina.
    OrvoSession& bob = m_bob->session;
    const QString gina = m_account.guid(QStringLiteral("gina"));
    MailListBackend recent;
    recent.setType(MailSemantics::Recent);
    recent.setSession(&bob);
    MailListBackend inbound;
    inbound.setType(MailSemantics::Inbound);
    inbound.setSession(&bob);
    QSignalSpy recentLoaded(&recent, &MailListBackend::refreshDone);
    QSignalSpy inboundLoaded(&inbound, &MailListBackend::refreshDone);
    recent.loadMailList();
    inbound.loadMailList();
    QVERIFY(recentLoaded.wait(Wait));
    QTRY_COMPARE_WITH_TIMEOUT(inboundLoaded.count(), 1, Wait);
    MailConvoBackend convos;
    convos.setSession(&bob);
    QVERIFY(outcomeOf(convos.load(), Wait).success);
    MailConvo withGina;
    withGina.setSession(&bob);
    withGina.setLive(true);
    withGina.setPartnerGuid(gina);
    QVERIFY(outcomeOf(withGina.load(), Wait).success);
    // What Gina wrote before is read, so her new message makes the conversation unread.
    withGina.markAsRead();
    QTRY_VERIFY_WITH_TIMEOUT(std::none_of(convos.convos()->items().cbegin(), convos.convos()->items().cend(),
                                          [&](MailConvo* convo) { return convo->partnerGuid() == gina && !convo->read(); }),
                             Wait);
    const int unreadBefore = convos.unreadCount();
    QSignalSpy incoming(&recent, &MailListBackend::newIncomingMail);

    // Gina writes through the composer.
    WindowFixture fixture;
    logInGina(fixture);
    openComposer(fixture);
    QCOMPARE(fixture.text(QStringLiteral("composer.send")), QStringLiteral("Senden"));
    fixture.type(QStringLiteral("composer.text.text"), QStringLiteral("Hallo @b"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(QStringLiteral("composer.text.completion.bob")), Wait);
    QTRY_VERIFY(fixture.isOpen(QStringLiteral("composer.text.completion")));
    QTest::keyClick(fixture.window(), Qt::Key_Tab);
    QCOMPARE(fixture.text(QStringLiteral("composer.text.text")), QStringLiteral("Hallo @bob "));
    typeOn(fixture, QStringLiteral("#release"));
    QCOMPARE(fixture.text(QStringLiteral("composer.text.text")), QStringLiteral("Hallo @bob #release"));
    QVERIFY2(fixture.accessibilityFaults().isEmpty(), qPrintable(fixture.accessibilityFaults().join(", ")));
    // Enter in the recipients sends; the dialog goes once the message exists.
    fixture.item(QStringLiteral("composer.recipients.input"))->forceActiveFocus();
    QTest::keyClick(fixture.window(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.isOpen(QStringLiteral("composer")), Wait);
    QTRY_VERIFY(fixture.isOpen(QStringLiteral("messages.sent")));
    QCOMPARE(fixture.object(QStringLiteral("messages.sent"))->property("text").toString(), QStringLiteral("Nachricht gesendet"));

    // Bob hears of it at once.
    QTRY_COMPARE_WITH_TIMEOUT(incoming.count(), 1, Wait);
    MailItem* newest = recent.items()->items().at(0);
    QCOMPARE(newest, incoming.first().first().value<MailItem*>());
    QTRY_COMPARE_WITH_TIMEOUT(newest->text(), QStringLiteral("Hallo @bob #release"), Wait);
    QTRY_COMPARE_WITH_TIMEOUT(inbound.numPendingMails(), 1, Wait);
    QTRY_COMPARE_WITH_TIMEOUT(convos.unreadCount(), unreadBefore + 1, Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!withGina.items()->items().isEmpty()
                                 && withGina.items()->items().at(0)->text().contains(QStringLiteral("release")),
                             Wait);

    // Reading the conversation lowers his count.
    withGina.markAsRead();
    QTRY_COMPARE_WITH_TIMEOUT(convos.unreadCount(), unreadBefore, Wait);

    // Gina's sent list shows it as a card.
    fixture.click(QStringLiteral("messages.tab.outbound"));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("messages.outbound.card.0.sender")), QStringLiteral("Gina Rauch"),
                              Wait);
    QVERIFY2(fixture.accessibilityFaults().isEmpty(), qPrintable(fixture.accessibilityFaults().join(", ")));
}

void tst_MessagesWindow::refusedMessageKeepsComposer()
{
    WindowFixture fixture;
    logInGina(fixture);
    openComposer(fixture);
    fixture.type(QStringLiteral("composer.text.text"), QStringLiteral("Nicht gespeichert"));
    QCOMPARE(ServerPeer::askOn(fixture.session(), Faults, "FailNext", {{"fragment", "INSERT"}, {"count", 100}}).code, 0);
    fixture.click(QStringLiteral("composer.send"));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("composer.error")),
                              QStringLiteral("Fehler: Mail konnte nicht erstellt werden."), Wait);
    QCOMPARE(ServerPeer::askOn(fixture.session(), Faults, "FailNext", {{"count", 0}}).code, 0);
    // Idle again, open, with the text to send once more.
    QVERIFY(fixture.isOpen(QStringLiteral("composer")));
    QTRY_VERIFY(fixture.item(QStringLiteral("composer.send"))->isEnabled());
    QCOMPARE(fixture.text(QStringLiteral("composer.text.text")), QStringLiteral("Nicht gespeichert"));
    QVERIFY(fixture.item(QStringLiteral("composer.text.text"))->isEnabled());
    // The window closes with the composer open.
}

void tst_MessagesWindow::composerClosesWithEscape()
{
    WindowFixture fixture;
    logInGina(fixture);
    openComposer(fixture);
    fixture.type(QStringLiteral("composer.text.text"), QStringLiteral("Entwurf"));
    QTest::keyClick(fixture.window(), Qt::Key_Escape);
    QTRY_VERIFY(!fixture.isOpen(QStringLiteral("composer")));
}

void tst_MessagesWindow::composerSendsToPickedUsers()
{
    WindowFixture fixture;
    logInGina(fixture);
    // "Neueste" seen once: its list is made and follows the pushes from then on. (A list made only
    // after the sending reads the server's unread messages, which hold none of the writer's own.)
    fixture.click(QStringLiteral("nav.messages"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(QStringLiteral("messages.page")), Wait);
    fixture.click(QStringLiteral("messages.tab.recent"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(QStringLiteral("messages.recent")), Wait);
    openComposer(fixture);
    // The message field says what it takes.
    QCOMPARE(fixture.item(QStringLiteral("composer.text.text"))->property("placeholderText").toString(),
             QStringLiteral("Nachricht schreiben"));
    QCOMPARE(fixture.text(QStringLiteral("composer.recipients.users")), QStringLiteral("Benutzer hinzufügen"));
    fixture.click(QStringLiteral("composer.recipients.users"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(QStringLiteral("composer.user.bob")), Wait);
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("composer.userMenu")));
    fixture.click(QStringLiteral("composer.user.bob"));
    QTRY_VERIFY(fixture.item(QStringLiteral("composer.recipients.token.0.remove")));
    // The menu gives the focus back as it closes; typing waits for that.
    QTRY_VERIFY(!fixture.isOpen(QStringLiteral("composer.userMenu")));
    QVERIFY2(fixture.accessibilityFaults().isEmpty(), qPrintable(fixture.accessibilityFaults().join(", ")));
    fixture.type(QStringLiteral("composer.text.text"), QStringLiteral("Termin morgen, @aberg auch"));
    QCOMPARE(fixture.text(QStringLiteral("composer.text.text")), QStringLiteral("Termin morgen, @aberg auch"));
    QTRY_VERIFY(!fixture.isOpen(QStringLiteral("composer.text.completion")));
    fixture.click(QStringLiteral("composer.send"));
    QCOMPARE(fixture.text(QStringLiteral("composer.error")), QString());
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.isOpen(QStringLiteral("composer")), Wait);
    QCOMPARE(storedTo(QStringLiteral("bob"), QStringLiteral("Termin morgen, @aberg auch")), 1);
    QCOMPARE(storedTo(QStringLiteral("aberg"), QStringLiteral("Termin morgen, @aberg auch")), 1);
    // The writer finds it among the newest right away.
    fixture.click(QStringLiteral("messages.tab.recent"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.text(QStringLiteral("messages.recent.card.0.text")).contains(QStringLiteral("Termin morgen")),
                             Wait);
}

void tst_MessagesWindow::replyNamesTheMessageItAnswers()
{
    WindowFixture fixture;
    logInGina(fixture);
    const QString question = sendAs(fixture.session(), QStringLiteral("Wann ist das Review?"), {m_account.guid("bob")});
    QVERIFY(!question.isEmpty());
    QVERIFY(!sendAs(m_bob->session, QStringLiteral("Am Freitag"), {m_account.guid("gina")}, question).isEmpty());
    fixture.click(QStringLiteral("nav.messages"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(QStringLiteral("messages.page")), Wait);
    fixture.click(QStringLiteral("messages.tab.inbound"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.text(QStringLiteral("messages.inbound.card.0.text")).contains(QStringLiteral("Am Freitag")),
                             Wait);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("messages.inbound.card.0.reply.0.sender")),
                              QStringLiteral("Antwort auf Gina Rauch"), Wait);
    QVERIFY(fixture.text(QStringLiteral("messages.inbound.card.0.reply.0.text")).contains(QStringLiteral("Review")));
    // Named before the reply's own text.
    QVERIFY(fixture.item(QStringLiteral("messages.inbound.card.0.reply.0.sender"))->mapToScene(QPointF()).y()
            < fixture.item(QStringLiteral("messages.inbound.card.0.text"))->mapToScene(QPointF()).y());
    // A message that answers nothing names nothing.
    QVERIFY(!fixture.item(QStringLiteral("messages.inbound.card.1.reply.0.sender")));
}

int tst_MessagesWindow::convoRow(WindowFixture& fixture, const QString& partner)
{
    for (int row = 0; fixture.item(QStringLiteral("messages.convo.%1").arg(row)); ++row) {
        if (fixture.text(QStringLiteral("messages.convo.%1").arg(row)) == partner)
            return row;
    }
    return -1;
}

int tst_MessagesWindow::storedTo(const QString& user, const QString& text) const
{
    // The text is the test's own literal without quotes.
    return SqlRows::shell(m_server.server()->config()->m_dbLocation,
                          QStringLiteral("SELECT count(*) FROM field_relative_data l"
                                         " JOIN field_relative_options o ON o.id = l.field_option_id"
                                         " JOIN entity_data m ON m.entity_id = l.entity_id"
                                         " JOIN entity_data u ON u.entity_id = l.field_value_id"
                                         " JOIN field_explanation_data x ON x.entity_id = m.entity_id"
                                         " WHERE o.field_value = 'notification' AND u.guid = '%1' AND x.field_value = '%2'")
                              .arg(m_account.guid(user), text))
        .value(0)
        .toInt();
}

void tst_MessagesWindow::conversationIsReadAndAnswered()
{
    QVERIFY(!sendAsBob(QStringLiteral("Hallo @gina, eine Rückfrage")).isEmpty());
    WindowFixture fixture;
    logInGina(fixture);
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(QStringLiteral("nav.messages.badge"))->isVisible(), Wait);
    const int unread = fixture.text(QStringLiteral("nav.messages.badge")).toInt();
    QVERIFY(unread > 0);
    // The entry's icon is the vocabulary's, cut into the control library.
    QVERIFY(QFile::exists(QStringLiteral(":/OrvoClientMaterial/icons/%1.svg").arg(MailSemantics::instance()->messagesIcon())));

    fixture.click(QStringLiteral("nav.messages"));
    QTRY_VERIFY_WITH_TIMEOUT(convoRow(fixture, QStringLiteral("Bob Brand")) >= 0, Wait);
    // The conversations keep their column; the open one has the rest of the page.
    QCOMPARE(fixture.item(QStringLiteral("messages.convos"))->width(), 320.0);
    QVERIFY(fixture.item(QStringLiteral("messages.conversation"))->width() > 320);
    const QString row = QStringLiteral("messages.convo.%1").arg(convoRow(fixture, QStringLiteral("Bob Brand")));
    QVERIFY(fixture.item(row + QStringLiteral(".unread"))->isVisible());
    fixture.click(row);
    // The newest message stands at the bottom, and being shown, it is read.
    QTRY_VERIFY_WITH_TIMEOUT(fixture.text(QStringLiteral("messages.conversation.text.0")).contains(QStringLiteral("Rückfrage")),
                             Wait);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("nav.messages.badge")).toInt(), unread - 1, Wait);
    QVERIFY2(fixture.accessibilityFaults().isEmpty(), qPrintable(fixture.accessibilityFaults().join(", ")));

    // A refused answer stays in the input, with the reason.
    fixture.type(QStringLiteral("messages.conversation.input.text"), QStringLiteral("Danke dir"));
    QCOMPARE(ServerPeer::askOn(fixture.session(), Faults, "FailNext", {{"fragment", "INSERT"}, {"count", 100}}).code, 0);
    fixture.click(QStringLiteral("messages.conversation.send"));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("messages.conversation.error")),
                              QStringLiteral("Fehler: Mail konnte nicht erstellt werden."), Wait);
    QCOMPARE(ServerPeer::askOn(fixture.session(), Faults, "FailNext", {{"count", 0}}).code, 0);
    QCOMPARE(fixture.text(QStringLiteral("messages.conversation.input.text")), QStringLiteral("Danke dir"));
    QCOMPARE(storedToBob(QStringLiteral("Danke dir")), 0);

    // Sent again, the answer goes to Bob and shows as the newest message; the input empties.
    fixture.click(QStringLiteral("messages.conversation.send"));
    QTRY_COMPARE_WITH_TIMEOUT(storedToBob(QStringLiteral("Danke dir")), 1, Wait);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("messages.conversation.input.text")), QString(), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(fixture.text(QStringLiteral("messages.conversation.text.0")).contains(QStringLiteral("Danke dir")),
                             Wait);

    // Archived, the conversation moves to the archive; all come back with Ctrl+E, Ctrl+U.
    fixture.click(QStringLiteral("%1.archive").arg(row));
    fixture.click(QStringLiteral("messages.convoTab.archived"));
    QTRY_VERIFY_WITH_TIMEOUT(convoRow(fixture, QStringLiteral("Bob Brand")) >= 0, Wait);
    QTest::keyClick(fixture.window(), Qt::Key_E, Qt::ControlModifier);
    QTest::keyClick(fixture.window(), Qt::Key_U, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.item(QStringLiteral("messages.convo.0")), Wait);
    fixture.click(QStringLiteral("messages.convoTab.active"));
    QTRY_VERIFY_WITH_TIMEOUT(convoRow(fixture, QStringLiteral("Bob Brand")) >= 0, Wait);
    // Ctrl+E, Ctrl+A archives every one.
    QTest::keyClick(fixture.window(), Qt::Key_E, Qt::ControlModifier);
    QTest::keyClick(fixture.window(), Qt::Key_A, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.item(QStringLiteral("messages.convo.0")), Wait);
    fixture.click(QStringLiteral("messages.convoTab.archived"));
    QTRY_VERIFY_WITH_TIMEOUT(convoRow(fixture, QStringLiteral("Bob Brand")) >= 0, Wait);
    QTest::keyClick(fixture.window(), Qt::Key_E, Qt::ControlModifier);
    QTest::keyClick(fixture.window(), Qt::Key_U, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.item(QStringLiteral("messages.convo.0")), Wait);
}

void tst_MessagesWindow::receivedListAnnouncesFiltersAndSorts()
{
    WindowFixture fixture;
    logInGina(fixture);
    fixture.click(QStringLiteral("nav.messages"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(QStringLiteral("messages.page")), Wait);
    QCOMPARE(fixture.text(QStringLiteral("messages.tab.inbound")), QStringLiteral("Empfangen"));
    fixture.click(QStringLiteral("messages.tab.inbound"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(QStringLiteral("messages.inbound.card.0")), Wait);

    // Taken in at once while shown, newest first.
    QVERIFY(!sendAsBob(QStringLiteral("Zweite Frage an @gina")).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(fixture.text(QStringLiteral("messages.inbound.card.0.text")).contains(QStringLiteral("Zweite Frage")),
                             Wait);
    QVERIFY(!fixture.item(QStringLiteral("messages.inbound.pending"))->isVisible());
    QCOMPARE(fixture.text(QStringLiteral("messages.inbound.section.Heute")), QStringLiteral("Heute"));
    QVERIFY2(fixture.accessibilityFaults().isEmpty(), qPrintable(fixture.accessibilityFaults().join(", ")));

    // A favourite shows in the favourites.
    fixture.click(QStringLiteral("messages.inbound.card.0.favorite"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(QStringLiteral("messages.inbound.card.0.favorite"))->property("checked").toBool(),
                             Wait);
    fixture.click(QStringLiteral("messages.tab.favorites"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.text(QStringLiteral("messages.favorites.card.0.text")).contains(QStringLiteral("Zweite Frage")),
                             Wait);
    QVERIFY(!fixture.item(QStringLiteral("messages.favorites.card.1")));

    // The search narrows the list to the matching messages; a new one is announced meanwhile, and
    // taken in on a click as the search has it.
    fixture.click(QStringLiteral("messages.tab.inbound"));
    fixture.type(QStringLiteral("messages.inbound.search"), QStringLiteral("Rückfrage"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.text(QStringLiteral("messages.inbound.card.0.text")).contains(QStringLiteral("Rückfrage"))
                                 && !fixture.item(QStringLiteral("messages.inbound.card.1")),
                             Wait);
    QVERIFY(!sendAsBob(QStringLiteral("Dritte Frage an @gina")).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("messages.inbound.pending")), QStringLiteral("1 neue Nachricht"),
                              Wait);
    fixture.click(QStringLiteral("messages.inbound.pending"));
    QTRY_VERIFY(!fixture.item(QStringLiteral("messages.inbound.pending"))->isVisible());
    QVERIFY(!fixture.item(QStringLiteral("messages.inbound.card.1")));
    fixture.type(QStringLiteral("messages.inbound.search"), QString());
    QTRY_VERIFY_WITH_TIMEOUT(fixture.text(QStringLiteral("messages.inbound.card.0.text")).contains(QStringLiteral("Dritte Frage")),
                             Wait);

    // Oldest first, kept for every list.
    fixture.click(QStringLiteral("messages.inbound.ascending"));
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.text(QStringLiteral("messages.inbound.card.0.text")).contains(QStringLiteral("Dritte Frage")),
                             Wait);
    MailListConfig stored;
    stored.setFilename(QStringLiteral("MailLists"));
    stored.load();
    QVERIFY(stored.sortAscending());
    // The order of arrival is the lists' first sort key.
    QCOMPARE(stored.sortRole(), int(MailSemantics::Id));
    QCOMPARE(fixture.item(QStringLiteral("messages.inbound.sort"))->property("currentText").toString(), QStringLiteral("Eingang"));
    fixture.click(QStringLiteral("messages.inbound.ascending"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.text(QStringLiteral("messages.inbound.card.0.text")).contains(QStringLiteral("Dritte Frage")),
                             Wait);
}

void tst_MessagesWindow::conversationPagesUpwards()
{
    for (int i = 1; i <= 55; ++i)
        QVERIFY(!sendAsBob(QStringLiteral("@gina Zeile %1").arg(i)).isEmpty());
    WindowFixture fixture;
    logInGina(fixture);
    fixture.click(QStringLiteral("nav.messages"));
    QTRY_VERIFY_WITH_TIMEOUT(convoRow(fixture, QStringLiteral("Bob Brand")) >= 0, Wait);
    fixture.click(QStringLiteral("messages.convo.%1").arg(convoRow(fixture, QStringLiteral("Bob Brand"))));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("messages.conversation.text.0")).contains(QStringLiteral("Zeile 55")),
                              true, Wait);
    QQuickItem* list = fixture.item(QStringLiteral("messages.conversation.list"));
    QTRY_COMPARE(list->property("count").toInt(), 50);
    // The newest message stands at the bottom.
    QQuickItem* newest = fixture.item(QStringLiteral("messages.conversation.text.0"));
    QVERIFY(newest->mapToItem(list, QPointF(0, 0)).y() > list->height() / 2);

    // At the top, the next fifty older ones come.
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    QTRY_VERIFY_WITH_TIMEOUT(list->property("count").toInt() > 50, Wait);

    // The received list comes in pages of ten; its end asks for the next.
    fixture.click(QStringLiteral("messages.tab.inbound"));
    QQuickItem* received = fixture.item(QStringLiteral("messages.inbound.list"));
    QTRY_COMPARE_WITH_TIMEOUT(received->property("count").toInt(), 10, Wait);
    QMetaObject::invokeMethod(received, "positionViewAtEnd");
    QTRY_COMPARE_WITH_TIMEOUT(received->property("count").toInt(), 20, Wait);
}

void tst_MessagesWindow::relativeTimesAdvance()
{
    const auto resetClock = qScopeGuard([] { LocalClock::reset(); });
    const QDateTime start = QDateTime::currentDateTime();
    LocalClock::setNow(start);
    QVERIFY(!sendAsBob(QStringLiteral("@gina Uhrzeit bitte")).isEmpty());
    WindowFixture fixture;
    logInGina(fixture);
    fixture.click(QStringLiteral("nav.messages"));
    QTRY_VERIFY_WITH_TIMEOUT(convoRow(fixture, QStringLiteral("Bob Brand")) >= 0, Wait);
    const QString row = QStringLiteral("messages.convo.%1").arg(convoRow(fixture, QStringLiteral("Bob Brand")));
    fixture.click(row);
    QTRY_VERIFY_WITH_TIMEOUT(fixture.text(QStringLiteral("messages.conversation.text.0")).contains(QStringLiteral("Uhrzeit")),
                             Wait);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(row + QStringLiteral(".time")), QStringLiteral("Jetzt"), Wait);
    QCOMPARE(fixture.text(QStringLiteral("messages.conversation.time.0")), QStringLiteral("Jetzt"));

    // The texts follow the clock while shown: nothing is loaded anew.
    LocalClock::setNow(start.addSecs(5 * 60 + 10));
    QTRY_COMPARE(fixture.text(QStringLiteral("messages.conversation.time.0")), QStringLiteral("vor 5 Minuten"));
    QTRY_COMPARE(fixture.text(row + QStringLiteral(".time")), QStringLiteral("vor 5 Minuten"));

    fixture.click(QStringLiteral("messages.tab.inbound"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.text(QStringLiteral("messages.inbound.card.0.text")).contains(QStringLiteral("Uhrzeit")),
                             Wait);
    QTRY_COMPARE(fixture.text(QStringLiteral("messages.inbound.card.0.time")), QStringLiteral("vor 5 Minuten"));
    LocalClock::setNow(start.addSecs(7 * 60 + 10));
    QTRY_COMPARE(fixture.text(QStringLiteral("messages.inbound.card.0.time")), QStringLiteral("vor 7 Minuten"));
}

QTEST_MAIN(tst_MessagesWindow)
#include "tst_messageswindow.moc"
