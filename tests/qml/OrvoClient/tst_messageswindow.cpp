// The messages area as its users meet it, against the real server on 127.0.0.1: Gina works in
// the window, Bob in a session of his own.
// - The message input colours "@bob" and "#release", marks only the unknown word, and completes
//   "@b" to "@bob " from the users.
// - A message card shows its writer, text, attached task and time, and starts a reply with the
//   writer's name.

#include "messaging/mailclient.h"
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

#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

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

private:
    void logInGina(WindowFixture& fixture);
    QQuickItem* placeControls(WindowFixture& fixture);
    // Bob's message with that text, attached to relatedGuid; its guid.
    QString sendAsBob(const QString& text, const QString& relatedGuid = QString());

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

QString tst_MessagesWindow::sendAsBob(const QString& text, const QString& relatedGuid)
{
    auto* client = m_bob->session.createClient<AppServer::MailClient>(OrvoSession::Main);
    if (!client)
        return QString();
    QString guid;
    bool answered = false;
    QObject context;
    connect(client, &AppServer::MailClient::sigMailCreated, &context, [&](bool, const QString& made) {
        guid = made;
        answered = true;
    });
    client->createMail(text, QString(), relatedGuid, {});
    client->setDone();
    static_cast<void>(QTest::qWaitFor([&] { return answered; }, Wait));
    return guid;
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
    fixture.click(QStringLiteral("card.makeTask"));
    QCOMPARE(host->property("madeTaskOf").toString(), guid);
}

QTEST_MAIN(tst_MessagesWindow)
#include "tst_messageswindow.moc"
