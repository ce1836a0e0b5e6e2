// Markdown as the views show it: the converter's style sheet and link colour, and MarkdownText,
// the control views put users' texts in, in a window with the program's registrations and
// context properties. Texts come from other users, so the control shows their HTML as
// characters, fetches no picture they name (a listening socket on 127.0.0.1 is the witness) and
// opens only web and mail links (through a recorder in place of the desktop).

#include "support/windowfixture.h"

#include "framework/linkopener.h"
#include "framework/markdownconverter.h"

#include <QQuickTextDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTextBlock>
#include <QTextDocument>

namespace {

// The accent is the colour linkColourAnnouncesContent expects on links, and the object name is the
// one Note looks up. The control fills a visible window, so that a click at a link's place reaches
// it.
const QByteArray Window = R"(
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import OrvoClientMaterial 1.0

ApplicationWindow {
    Material.accent: "#1e88e5"
    width: 480
    height: 320
    visible: true
    MarkdownText { objectName: "note"; label: "Notiz"; anchors.fill: parent }
}
)";

// Also the prefix of the refusal message's object name, "note.linkRefused".
const QString Note = QStringLiteral("note");

// Foreground colours of the anchors in document, by link target.
QMap<QString, QColor> anchorColours(const QTextDocument& document)
{
    // Fragments with the same target share one entry, and the last one wins. A target that is
    // missing gives an invalid colour from value(), so a lost link fails a comparison with a real
    // colour.
    QMap<QString, QColor> colours;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isAnchor())
                colours.insert(format.anchorHref(), format.foreground().color());
        }
    }
    return colours;
}

} // namespace

// Qt Test calls init and cleanup around each row, so a row starts with a new window and an empty
// list of opened links. Most tests set the control's markdown and read its text document back;
// styleSheet instead lets a converter of its own write into that document.
class TestMarkdownConverter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void styleSheet_data();
    void styleSheet();
    void linkColourAnnouncesContent();
    void rawHtmlShowsAsCharacters_data();
    void rawHtmlShowsAsCharacters();
    void picturesAreNotFetched();
    void clickOpensOnlyWebAndMailLinks_data();
    void clickOpensOnlyWebAndMailLinks();

private:
    // Looked up at each call, since init replaces the window and a kept pointer would dangle.
    QQuickItem* note() const { return m_window->item(Note); }
    QTextDocument* noteDocument() const
    {
        return note()->property("textDocument").value<QQuickTextDocument*>()->textDocument();
    }
    // Tests read the document right after this call, so they rely on the control updating without
    // a turn of the event loop.
    void showMarkdown(const QString& markdown) { note()->setProperty("markdown", markdown); }
    // The characters the view shows, hard line breaks as line feeds.
    QString shownText() const
    {
        // Trimming hides blank lines around the text; those inside it are still compared.
        return noteDocument()->toPlainText().replace(QChar::LineSeparator, QLatin1Char('\n')).trimmed();
    }

    std::unique_ptr<WindowFixture> m_window;
    // Filled by the handler that init installs, in the order the links are opened.
    QList<QUrl> m_opened;
};

void TestMarkdownConverter::init()
{
    m_opened.clear();
    // Answering true reports the link as opened, so a refusal seen in a test comes from the check
    // made before the handler.
    LinkOpener::setHandler([this](const QUrl& url) {
        m_opened.append(url);
        return true;
    });
    m_window = std::make_unique<WindowFixture>();
    QVERIFY(m_window->openWindow(Window));
    QVERIFY(note());
    // Checked for each row, so a fault in the control's accessibility fails the tests here, with
    // the faults in the message.
    QVERIFY2(m_window->accessibilityFaults().isEmpty(), qPrintable(m_window->accessibilityFaults().join(", ")));
}

void TestMarkdownConverter::cleanup()
{
    // The window goes first, while the recorder is still in place, so nothing it does on closing
    // can reach another handler.
    m_window.reset();
    LinkOpener::setHandler({});
}

void TestMarkdownConverter::styleSheet_data()
{
    QTest::addColumn<QColor>("linkColor");
    QTest::addColumn<QString>("sheetColor");

    // An invalid colour stands for "not set" and has to come out as black.
    QTest::newRow("none set is black") << QColor() << "000000";
    QTest::newRow("accent") << QColor(0x1e, 0x88, 0xe5) << "1e88e5";
    QTest::newRow("alpha dropped") << QColor(0xff, 0x00, 0x00, 0x80) << "ff0000";
}

void TestMarkdownConverter::styleSheet()
{
    QFETCH(QColor, linkColor);
    QFETCH(QString, sheetColor);

    MarkdownConverter converter;
    converter.setLinkColor(linkColor);
    converter.setContent(QStringLiteral("Siehe [Handbuch](https://veltrane.de/handbuch)"));
    // The sheet is compared character for character, including the quotes around the colour, as in
    // a { color:"#1e88e5"}.
    const QString sheet = QStringLiteral("<style type=\"text/css\">a { color:\"#") + sheetColor
        + QStringLiteral("\"} blockquote { margin-left: 20px; margin-right: 0px; background-color: rgba(0,0,0,.1) }</style>");
    QCOMPARE(converter.styledHtml(), sheet + converter.html());
    QCOMPARE(converter.html(), QStringLiteral("<p>Siehe <a href=\"https://veltrane.de/handbuch\">Handbuch</a></p>\n"));

    // The colour reaches the anchor as the text item lays it out.
    auto* document = note()->property("textDocument").value<QQuickTextDocument*>();
    // Writes over what the control has put in its document; the control's own markdown stays as it
    // was.
    converter.toHtmlTextDocument(document);
    // Building the colour from rgb() makes it opaque: red with alpha 0x80 becomes plain ff0000.
    // QColor's comparison includes alpha, so this step is needed.
    const QColor opaque = linkColor.isValid() ? QColor(linkColor.rgb()) : QColor(Qt::black);
    QCOMPARE(anchorColours(*document->textDocument()).value(QStringLiteral("https://veltrane.de/handbuch")), opaque);
    QCOMPARE(shownText(), QStringLiteral("Siehe Handbuch"));

    // Clearing drops the content but keeps the link colour, so the sheet alone remains.
    converter.clear();
    converter.toHtmlTextDocument(document);
    QCOMPARE(converter.styledHtml(), sheet);
    QCOMPARE(shownText(), QString());
}

void TestMarkdownConverter::linkColourAnnouncesContent()
{
    MarkdownConverter converter;
    QSignalSpy colour(&converter, &MarkdownConverter::linkColorChanged);
    QSignalSpy content(&converter, &MarkdownConverter::contentChanged);
    converter.setContent(QStringLiteral("*Text*"));
    converter.setContent(QStringLiteral("*Text*"));
    // Setting the same content again is announced again, hence two signals.
    QCOMPARE(content.count(), 2);
    const QString html = converter.html();

    converter.setLinkColor(QColor(0x1e, 0x88, 0xe5));
    converter.setLinkColor(QColor(0x1e, 0x88, 0xe5));
    QCOMPARE(colour.count(), 1);
    // The second, equal colour is silent. The first one adds a content signal to the two above,
    // because styledHtml changes with the colour although html does not.
    QCOMPARE(content.count(), 3);
    QCOMPARE(converter.html(), html);

    // The view's links take the window's accent colour.
    showMarkdown(QStringLiteral("[Web](https://veltrane.de)"));
    QCOMPARE(anchorColours(*noteDocument()).value(QStringLiteral("https://veltrane.de")), QColor(0x1e, 0x88, 0xe5));
}

void TestMarkdownConverter::rawHtmlShowsAsCharacters_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("shown");

    QTest::newRow("inline tag") << "ein <b>fettes</b> Wort" << "ein <b>fettes</b> Wort";
    QTest::newRow("script") << "<script>alert(1)</script>" << "<script>alert(1)</script>";
    QTest::newRow("picture tag") << "<img src=\"http://127.0.0.1:9/x.png\">" << "<img src=\"http://127.0.0.1:9/x.png\">";
    // A block of HTML keeps its line breaks, where ordinary Markdown text would join the lines.
    QTest::newRow("html block") << "<div style=\"color:red\">\nrot\n</div>" << "<div style=\"color:red\">\nrot\n</div>";
    // Entities are decoded once: the reader sees the characters, and the result is not read as a
    // tag. The next row shows that code is not escaped twice.
    QTest::newRow("entity stays text") << "&lt;b&gt; und &amp;" << "<b> und &";
    QTest::newRow("code keeps its characters") << "`<b>`" << "<b>";
}

void TestMarkdownConverter::rawHtmlShowsAsCharacters()
{
    QFETCH(QString, markdown);
    QFETCH(QString, shown);

    showMarkdown(markdown);
    QCOMPARE(shownText(), shown);
    for (QTextBlock block = noteDocument()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            // Equal characters could still carry formatting, so these three checks make sure no
            // bold, picture or colour from the HTML took effect.
            QVERIFY(format.fontWeight() <= QFont::Normal);
            QVERIFY(!format.isImageFormat());
            QVERIFY(!format.hasProperty(QTextFormat::ForegroundBrush));
        }
    }
}

void TestMarkdownConverter::picturesAreNotFetched()
{
    QTcpServer server;
    // No port is given, so the system picks a free one and the address is built from serverPort().
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QSignalSpy connections(&server, &QTcpServer::newConnection);
    const QString address = QStringLiteral("http://127.0.0.1:%1/x.png").arg(server.serverPort());

    showMarkdown(QStringLiteral("Vorher ![Skizze](%1) nachher ![](%1)").arg(address));
    // wait() returns true as soon as a connection arrives, so a passing run spends the full half
    // second here.
    QVERIFY(!connections.wait(500));
    // A picture is shown by its description, or by its address when it has none.
    QCOMPARE(shownText(), QStringLiteral("Vorher Skizze nachher ") + address);

    // The witness works: a rich text item that is given the picture does fetch it.
    QQmlComponent component(&m_window->engine());
    component.setData(QByteArrayLiteral("import QtQuick 2.15\nText { textFormat: Text.RichText }"), QUrl());
    std::unique_ptr<QObject> fetching(component.create());
    QVERIFY(fetching);
    // Places the item in the window's scene; the unique_ptr remains its owner and deletes it
    // before cleanup closes the window.
    qobject_cast<QQuickItem*>(fetching.get())->setParentItem(m_window->window()->contentItem());
    fetching->setProperty("text", QStringLiteral("<img src=\"%1\">").arg(address));
    // If this connection failed to arrive, the silence observed above would prove nothing.
    QVERIFY(connections.wait(5000));
}

void TestMarkdownConverter::clickOpensOnlyWebAndMailLinks_data()
{
    QTest::addColumn<QString>("label");
    // An invalid URL marks a link that has to be refused.
    QTest::addColumn<QUrl>("opened");

    QTest::newRow("https") << "Web" << QUrl(QStringLiteral("https://veltrane.de/hilfe"));
    QTest::newRow("mailto") << "Mail" << QUrl(QStringLiteral("mailto:info@veltrane.de"));
    QTest::newRow("file") << "Datei" << QUrl();
    QTest::newRow("javascript") << "Skript" << QUrl();
}

void TestMarkdownConverter::clickOpensOnlyWebAndMailLinks()
{
    QFETCH(QString, label);
    QFETCH(QUrl, opened);

    showMarkdown(QStringLiteral("[Web](https://veltrane.de/hilfe)\n[Mail](mailto:info@veltrane.de)\n"
                                "[Datei](file:///etc/passwd)\n[Skript](javascript:alert(1))"));
    // One past the start of the label puts the position between its first two characters, inside
    // the link and not on its edge.
    const int position = noteDocument()->toPlainText().indexOf(label) + 1;
    QRectF rect;
    QVERIFY(QMetaObject::invokeMethod(note(), "positionToRectangle", Q_RETURN_ARG(QRectF, rect), Q_ARG(int, position)));
    // The rectangle is in the control's coordinates, while mouseClick expects those of the window.
    const QPoint point = note()->mapToScene(rect.center()).toPoint();
    QTest::mouseClick(m_window->window(), Qt::LeftButton, Qt::NoModifier, point);

    QObject* refusal = m_window->engine().rootObjects().constFirst()->findChild<QObject*>(Note + QStringLiteral(".linkRefused"));
    QVERIFY(refusal);
    if (opened.isValid()) {
        // The click may be handled later, so this polls; once the link has arrived, the refusal
        // must still be closed.
        QTRY_COMPARE(m_opened, QList<QUrl>{ opened });
        QVERIFY(!refusal->property("opened").toBool());
    } else {
        QTRY_VERIFY(refusal->property("opened").toBool());
        QCOMPARE(refusal->property("text").toString(), QStringLiteral("Link kann nicht geöffnet werden"));
        QCOMPARE(m_opened, QList<QUrl>{});
    }
}

QTEST_MAIN(TestMarkdownConverter)

#include "tst_markdownconverter.moc"
