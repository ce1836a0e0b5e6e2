// Texts users wrote, shown by the pages of the window against the real server: a note and a
// message holding an HTML picture, a Markdown picture (both aimed at a listening socket on
// 127.0.0.1, the witness), a script and a file link. The page shows the characters as written,
// nothing connects to the witness, and a click on the file link opens nothing (a recorder stands
// in for the desktop). A note shows its text as Markdown as a message does; typed, it is stored as written.

#include "support/desktopsession.h"
#include "support/privateuserfolders.h"
#include "support/sqlrows.h"
#include "support/taskaccount.h"
#include "support/testserver.h"
#include "support/testserversetup.h"
#include "support/windowfixture.h"

#include "framework/linkopener.h"
#include "messaging/mailclient.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextDocument>

namespace {

// A message card over the window, on the message of the guid it is given.
const char* const CardSource = R"(
import QtQuick 2.15
import OrvoClient 1.0
import "messages"

MessageCard {
    objectName: "card"
    width: 700
    z: 1000
    property alias mailGuid: item.mailGuid
    mail: MailItem {
        id: item
        session: orvoSession
        onMailGuidChanged: load()
    }
}
)";

} // namespace

class tst_TextSafetyWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void noteShowsItsCharactersAndFetchesNothing();
    void messageShowsItsCharactersAndFetchesNothing();

private:
    // The hostile text, its pictures aimed at the witness.
    QString hostileText() const;
    // What a Markdown view shows of it: the HTML and the script as their characters, the
    // Markdown picture by its name, the link by its text.
    QString shownHostileText() const;
    // The characters the text item shows, hard line breaks as line feeds.
    static QString shownText(QQuickItem* textItem);
    // Clicks the text item in the middle of the first occurrence of word.
    void clickWord(WindowFixture& fixture, QQuickItem* textItem, const QString& word);
    // The witness does hear a rich text item that is given the picture: its silence means
    // something.
    void witnessHears(WindowFixture& fixture);
    QStringList storedNotes() const;
    // Olga's message to Gina with that text; its guid, empty when none was made.
    QString sendToGina(const QString& text);

    TestServer m_server;
    TaskAccount m_account;
    QTemporaryDir m_dir;
    QTcpServer m_witness;
    std::unique_ptr<QSignalSpy> m_connections;
    QList<QUrl> m_opened;
};

void tst_TextSafetyWindow::initTestCase()
{
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    QVERIFY(m_server.prepare());
    QVERIFY(TestServerSetup::accountDatabase(m_server, m_account));
    QVERIFY(m_server.start());
    QVERIFY(m_witness.listen(QHostAddress::LocalHost));
}

QString tst_TextSafetyWindow::sendToGina(const QString& text)
{
    DesktopSession olga;
    olga.useAccount(m_server, QStringLiteral("owner"), TaskAccount::password());
    if (!olga.login())
        return QString();
    auto* client = olga.session.createClient<AppServer::MailClient>(OrvoSession::Main);
    QString guid;
    bool answered = false;
    QObject context;
    connect(client, &AppServer::MailClient::sigMailCreated, &context, [&](bool, const QString& made) {
        guid = made;
        answered = true;
    });
    client->createMail(text, QString(), QString(), {m_account.guid(QStringLiteral("gina"))});
    client->setDone();
    static_cast<void>(QTest::qWaitFor([&] { return answered; }, 10000));
    static_cast<void>(olga.logout());
    return guid;
}

void tst_TextSafetyWindow::init()
{
    m_connections = std::make_unique<QSignalSpy>(&m_witness, &QTcpServer::newConnection);
    m_opened.clear();
    LinkOpener::setHandler([this](const QUrl& url) {
        m_opened.append(url);
        return true;
    });
}

void tst_TextSafetyWindow::cleanup()
{
    LinkOpener::setHandler({});
    while (QTcpSocket* socket = m_witness.nextPendingConnection())
        delete socket;
}

QString tst_TextSafetyWindow::hostileText() const
{
    return QStringLiteral("Achtung <img src=\"http://127.0.0.1:%1/x\"> und ![x](http://127.0.0.1:%1/y) "
                          "<script>alert(1)</script> siehe [Datei](file:///etc/passwd)")
        .arg(m_witness.serverPort());
}

QString tst_TextSafetyWindow::shownHostileText() const
{
    return QStringLiteral("Achtung <img src=\"http://127.0.0.1:%1/x\"> und x <script>alert(1)</script> siehe Datei")
        .arg(m_witness.serverPort());
}

QString tst_TextSafetyWindow::shownText(QQuickItem* textItem)
{
    QTextDocument* document = textItem->property("textDocument").value<QQuickTextDocument*>()->textDocument();
    return document->toPlainText().replace(QChar::LineSeparator, QLatin1Char('\n')).trimmed();
}

void tst_TextSafetyWindow::clickWord(WindowFixture& fixture, QQuickItem* textItem, const QString& word)
{
    fixture.settle();
    const int position = shownText(textItem).indexOf(word) + word.size() / 2;
    QVERIFY(position > 0);
    QRectF rect;
    QVERIFY(QMetaObject::invokeMethod(textItem, "positionToRectangle", Q_RETURN_ARG(QRectF, rect),
                                      Q_ARG(int, position)));
    QTest::mouseClick(fixture.window(), Qt::LeftButton, Qt::NoModifier, textItem->mapToScene(rect.center()).toPoint());
}

void tst_TextSafetyWindow::witnessHears(WindowFixture& fixture)
{
    QQmlComponent component(&fixture.engine());
    component.setData(QByteArrayLiteral("import QtQuick 2.15\nText { textFormat: Text.RichText }"), QUrl());
    std::unique_ptr<QObject> fetching(component.create());
    QVERIFY(fetching);
    qobject_cast<QQuickItem*>(fetching.get())->setParentItem(fixture.window()->contentItem());
    fetching->setProperty("text", QStringLiteral("<img src=\"http://127.0.0.1:%1/z\">").arg(m_witness.serverPort()));
    QVERIFY(m_connections->wait(5000));
}

QStringList tst_TextSafetyWindow::storedNotes() const
{
    return SqlRows::shell(
        m_server.server()->config()->m_dbLocation,
        QStringLiteral("SELECT x.field_value FROM entity_data n"
                       " JOIN types_entity t ON t.id = n.entity_type AND t.entity_type = 'note'"
                       " JOIN field_explanation_data x ON x.entity_id = n.entity_id"
                       " WHERE n.deleted = 0 AND n.creator = (SELECT entity_id FROM entity_data WHERE guid = '%1')")
            .arg(m_account.guid(QStringLiteral("gina"))));
}

void tst_TextSafetyWindow::noteShowsItsCharactersAndFetchesNothing()
{
    const QString text = hostileText();
    {
        WindowFixture typing;
        QVERIFY(typing.open());
        typing.window()->resize(1200, 900);
        QVERIFY(typing.logInNetwork(m_server.port(), m_server.certificate().certificate(), QStringLiteral("gina"),
                                    TaskAccount::password()));
        typing.click(QStringLiteral("nav.notes"));
        QTRY_VERIFY_WITH_TIMEOUT(typing.item(QStringLiteral("notes.page")), 10000);
        typing.click(QStringLiteral("notes.create"));
        QTRY_VERIFY(typing.item(QStringLiteral("notes.card.0")));
        QTRY_VERIFY(typing.item(QStringLiteral("notes.editor.0"))->isVisible());
        typing.type(QStringLiteral("notes.editor.0.text"), text);
        typing.click(QStringLiteral("notes.create"));
        // Stored exactly as typed.
        QTRY_COMPARE_WITH_TIMEOUT(storedNotes(), QStringList{text}, 10000);
        QVERIFY(typing.logOut());
    }

    // Opened anew, the page shows the server's text.
    WindowFixture fixture;
    QVERIFY(fixture.open());
    fixture.window()->resize(1200, 900);
    QVERIFY(fixture.logInNetwork(m_server.port(), m_server.certificate().certificate(), QStringLiteral("gina"),
                                 TaskAccount::password()));
    fixture.click(QStringLiteral("nav.notes"));
    // Shown formatted: the HTML and the script as their characters, the Markdown picture by its name.
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(QStringLiteral("notes.text.0")), 10000);
    QQuickItem* field = fixture.item(QStringLiteral("notes.text.0"));
    QTRY_COMPARE_WITH_TIMEOUT(shownText(field), shownHostileText(), 10000);
    clickWord(fixture, field, QStringLiteral("Datei"));
    QTRY_VERIFY(fixture.isOpen(QStringLiteral("notes.text.0.linkRefused")));
    QVERIFY2(!m_connections->wait(1000), "the note's picture was fetched");
    QCOMPARE(m_opened, QList<QUrl>());
    // Opened for editing, the card shows the text as typed.
    fixture.click(QStringLiteral("notes.edit.0"));
    QTRY_COMPARE(fixture.text(QStringLiteral("notes.editor.0.text")), text);
    witnessHears(fixture);
}

void tst_TextSafetyWindow::messageShowsItsCharactersAndFetchesNothing()
{
    const QString text = hostileText();
    const QString mail = sendToGina(text);
    QVERIFY(!mail.isEmpty());

    WindowFixture fixture;
    QVERIFY(fixture.open());
    fixture.window()->resize(1200, 900);
    QVERIFY(fixture.logInNetwork(m_server.port(), m_server.certificate().certificate(), QStringLiteral("gina"),
                                 TaskAccount::password()));
    QQmlComponent component(&fixture.engine());
    component.setData(CardSource, QUrl(QStringLiteral("qrc:/OrvoClient/CardHost.qml")));
    std::unique_ptr<QObject> made(component.create(fixture.engine().rootContext()));
    auto* card = qobject_cast<QQuickItem*>(made.get());
    QVERIFY2(card, qPrintable(component.errorString()));
    card->setParentItem(fixture.window()->contentItem());
    card->setProperty("mailGuid", mail);

    // The HTML and the script as their characters, the Markdown picture by its name.
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(QStringLiteral("card.text")), 10000);
    QQuickItem* field = fixture.item(QStringLiteral("card.text"));
    QTRY_COMPARE_WITH_TIMEOUT(shownText(field), shownHostileText(), 10000);
    clickWord(fixture, field, QStringLiteral("Datei"));
    QTRY_VERIFY(fixture.isOpen(QStringLiteral("card.text.linkRefused")));
    QVERIFY2(!m_connections->wait(1000), "the message's pictures were fetched");
    QCOMPARE(m_opened, QList<QUrl>());
    witnessHears(fixture);
}

QTEST_MAIN(tst_TextSafetyWindow)
#include "tst_textsafetywindow.moc"
