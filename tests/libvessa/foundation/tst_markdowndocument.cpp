/*
 * Checks the conversion of Markdown to HTML and to the JSON content used by pdfMake, along with
 * the style names and token type that go with it. Most tests store text through setMarkdown, which
 * turns each line feed into a hard line break, and then compare the complete output of toHtml or
 * toPdfMake. Others call md_pdfmake directly, to keep soft breaks or to supply a receiver that is
 * empty or throws. The expected JSON is written as text and parsed by jsonArray.
 */
#include "foundation/markdowndocument.h"
#include "foundation/markdowntoken.h"

#include <QJsonDocument>
#include <QTest>

#include <stdexcept>

class TestMarkdownDocument : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void styleConstants();
    void setMarkdownMakesLineBreaksHard_data();
    void setMarkdownMakesLineBreaksHard();
    void assignmentCopiesTextOnly();
    void toHtml_data();
    void toHtml();
    void rawHtmlAsText_data();
    void rawHtmlAsText();
    void toPdfMake_data();
    void toPdfMake();
    void softBreakIsDroppedAndParseSucceeds();
    void leavingASpanIsLogged();
    void emptyReceiverParsesNothing();
    void throwingReceiverStopsTheParse();
    void tokenTypeNames_data();
    void tokenTypeNames();
    void tokenDefaults();
};

// Stops the whole run if the expected text is not a JSON array. Otherwise a typing error would
// yield an empty array, which could agree with an empty result and hide the mistake.
static QJsonArray jsonArray(const char* json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        qFatal("bad expected JSON in test: %s", json);
    return document.array();
}

void TestMarkdownDocument::styleConstants()
{
    QCOMPARE(Styles::mdDefault, QStringLiteral("markdownDefault"));
    QCOMPARE(Styles::mdBold, QStringLiteral("markdownBold"));
    QCOMPARE(Styles::mdCursive, QStringLiteral("markdownCursive"));
    QCOMPARE(Styles::mdCursiveBold, QStringLiteral("markdownCursiveBold"));
    QCOMPARE(Styles::mdParagraph, QStringLiteral("markdownParagraph"));
    // Six heading levels share five styles: the last entry repeats markdownHeader5, so levels 5
    // and 6 look the same.
    QCOMPARE(Styles::headerStyles,
             QStringList({"markdownHeader1", "markdownHeader2", "markdownHeader3",
                          "markdownHeader4", "markdownHeader5", "markdownHeader5"}));
    QCOMPARE(QJsonArray{Constants::paragraph},
             jsonArray(R"([{"style": "markdownParagraph", "text": " "}])"));
}

void TestMarkdownDocument::setMarkdownMakesLineBreaksHard_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("stored");

    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("one line") << "x" << "x";
    QTest::newRow("line feed") << "x\ny" << "x  \ny";
    // A line holding only two spaces still counts as blank in Markdown, so the paragraphs stay
    // separate.
    QTest::newRow("blank line") << "x\n\ny" << "x  \n  \ny";
    QTest::newRow("trailing") << "x\n" << "x  \n";
    // Only the line feed counts: the spaces go between \r and \n, and a lone \r gets none.
    QTest::newRow("carriage return kept") << "x\r\ny\rz" << "x\r  \ny\rz";
}

void TestMarkdownDocument::setMarkdownMakesLineBreaksHard()
{
    QFETCH(QString, input);
    QFETCH(QString, stored);
    MarkdownDocument document;
    QCOMPARE(document.markdown(), QString());
    document.setMarkdown(input);
    QCOMPARE(document.markdown(), stored);
}

void TestMarkdownDocument::assignmentCopiesTextOnly()
{
    // Declared before target so that it is destroyed after it. In the opposite order the owner
    // would try to delete its child, which lives on the stack.
    QObject owner;
    MarkdownDocument source;
    source.setMarkdown(QStringLiteral("a\nb"));
    MarkdownDocument target(&owner);
    MarkdownDocument& result = (target = source);
    QCOMPARE(&result, &target);
    // The stored text is copied as it is. Passing it through setMarkdown again would put four
    // spaces before the newline instead of two.
    QCOMPARE(target.markdown(), QStringLiteral("a  \nb"));
    // Assignment leaves the target's place in the object tree alone, although source has no
    // parent.
    QCOMPARE(target.parent(), &owner);
}

void TestMarkdownDocument::toHtml_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("html");

    QTest::newRow("empty") << QString() << QString();
    // The input has no trailing spaces; the <br> comes from the hard break that setMarkdown adds.
    QTest::newRow("hard line break") << "x\ny" << "<p>x<br>\ny</p>\n";
    QTest::newRow("byte order mark skipped") << QString::fromUtf8("\xef\xbb\xbfHi") << "<p>Hi</p>\n";
    QTest::newRow("non-ASCII") << QString::fromUtf8("Grüße *für* dich") << QString::fromUtf8("<p>Grüße <em>für</em> dich</p>\n");
    // One text for the extensions beyond basic Markdown: strikethrough, tables, task lists and
    // bare links. It also shows that a lone & is escaped while the <b> tag passes through, and
    // that the spaces added at the end of a paragraph produce no <br>.
    QTest::newRow("dialect sample")
        << "# Title\n"
           "\n"
           "*em* and **strong** ~~gone~~ & <b>\n"
           "\n"
           "| A | B |\n"
           "|---|---|\n"
           "| 1 | 2 |\n"
           "\n"
           "- [x] done\n"
           "\n"
           "See www.example.com or https://example.org/x and mail@example.com"
        << "<h1>Title</h1>\n"
           "<p><em>em</em> and <strong>strong</strong> <del>gone</del> &amp; <b></p>\n"
           "<table>\n<thead>\n<tr>\n<th>A</th>\n<th>B</th>\n</tr>\n</thead>\n"
           "<tbody>\n<tr>\n<td>1</td>\n<td>2</td>\n</tr>\n</tbody>\n</table>\n"
           "<ul>\n<li class=\"task-list-item\"><input type=\"checkbox\" class=\"task-list-item-checkbox\" disabled checked>done</li>\n</ul>\n"
           "<p>See <a href=\"http://www.example.com\">www.example.com</a> or "
           "<a href=\"https://example.org/x\">https://example.org/x</a> and "
           "<a href=\"mailto:mail@example.com\">mail@example.com</a></p>\n";
}

void TestMarkdownDocument::toHtml()
{
    QFETCH(QString, markdown);
    QFETCH(QString, html);
    MarkdownDocument document;
    document.setMarkdown(markdown);
    // Called without an argument, toHtml lets raw HTML through, unlike the AsText mode tested
    // below.
    QCOMPARE(document.toHtml(), html);
}

void TestMarkdownDocument::rawHtmlAsText_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("html");

    QTest::newRow("inline tag") << "*em* <b>x</b>" << "<p><em>em</em> &lt;b&gt;x&lt;/b&gt;</p>\n";
    // Read as text, the block becomes an ordinary paragraph of three lines, so its two line feeds
    // turn into <br> as well.
    QTest::newRow("html block") << "<div onclick=\"f()\">\nx\n</div>"
                                << "<p>&lt;div onclick=&quot;f()&quot;&gt;<br>\nx<br>\n&lt;/div&gt;</p>\n";
    QTest::newRow("comment") << "<!-- x -->" << "<p>&lt;!-- x --&gt;</p>\n";
    // Guards against escaping twice, which would turn &lt; into &amp;lt;.
    QTest::newRow("entities stay entities") << "&lt;b&gt;" << "<p>&lt;b&gt;</p>\n";
}

void TestMarkdownDocument::rawHtmlAsText()
{
    QFETCH(QString, markdown);
    QFETCH(QString, html);
    MarkdownDocument document;
    document.setMarkdown(markdown);
    QCOMPARE(document.toHtml(MarkdownDocument::RawHtml::AsText), html);
}

void TestMarkdownDocument::toPdfMake_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QJsonArray>("content");

    QTest::newRow("empty") << QString() << QJsonArray();
    // A line with a single run is emitted as that run itself; only two or more runs are wrapped in
    // a "text" array, as in the next row.
    QTest::newRow("single word") << "Hello"
        << jsonArray(R"([{"style": "markdownDefault", "text": "Hello"}])");
    QTest::newRow("emphasis joins the runs of the line") << "Hello *World*"
        << jsonArray(R"([{"text": [{"style": "markdownDefault", "text": "Hello "},
                                   {"style": "markdownCursive", "text": "World"}]}])");
    QTest::newRow("emphasis wins over strong") << "***both***"
        << jsonArray(R"([{"style": "markdownCursive", "text": "both"}])");
    QTest::newRow("inline code") << "`x`"
        << jsonArray(R"([{"style": "markdownDefault", "text": "x"}])");
    // The hard break ends the first value, so x stands alone and only the two runs of the second
    // line are grouped.
    QTest::newRow("each line its own value") << "x\ny **z**"
        << jsonArray(R"([{"style": "markdownDefault", "text": "x"},
                         {"text": [{"style": "markdownDefault", "text": "y "},
                                   {"style": "markdownBold", "text": "z"}]}])");
    // The spacer belongs to the opening of a later paragraph: there is none before a or after b.
    QTest::newRow("two paragraphs") << "a\n\nb"
        << jsonArray(R"([{"style": "markdownDefault", "text": "a"},
                         {"style": "markdownParagraph", "text": " "},
                         {"style": "markdownDefault", "text": "b"}])");
    // Level 6 uses the fifth style, and inside a heading that style replaces markdownBold. The
    // text is still split into two runs where the bold begins.
    QTest::newRow("level 6 heading, bold keeps heading style") << "###### Six **bold**"
        << jsonArray(R"([{"text": [{"text": "Six ", "style": "markdownHeader5"},
                                   {"text": "bold", "style": "markdownHeader5"}]}])");
    QTest::newRow("heading then paragraph has no spacer") << "## T\nx"
        << jsonArray(R"([{"text": "T", "style": "markdownHeader2"},
                         {"style": "markdownDefault", "text": "x"}])");
    QTest::newRow("link only") << "[site](page.html)"
        << jsonArray(R"([{"text": "site", "link": "page.html", "style": "markdownHyperlink"}])");
    // Same result as the row above: neither the heading style nor its level leaves a trace on the
    // link.
    QTest::newRow("link wins over heading") << "# [site](page.html)"
        << jsonArray(R"([{"text": "site", "link": "page.html", "style": "markdownHyperlink"}])");
    QTest::newRow("entity dropped") << "Tom &amp; Jerry"
        << jsonArray(R"([{"text": [{"style": "markdownDefault", "text": "Tom "},
                                   {"style": "markdownDefault", "text": " Jerry"}]}])");
    // Two values are emitted: a spacer on its own, then an array with the list and a closing
    // spacer. A numbered list differs in shape, with both spacers and the list inside one array.
    QTest::newRow("bullet list") << "- a\n- b"
        << jsonArray(R"([{"style": "markdownParagraph", "text": " "},
                         [{"ul": [{"style": "markdownDefault", "text": "a"},
                                  {"style": "markdownDefault", "text": "b"}]},
                          {"style": "markdownParagraph", "text": " "}]])");
    QTest::newRow("numbered list") << "1. a\n2. b"
        << jsonArray(R"([[{"style": "markdownParagraph", "text": " "},
                          {"ol": [{"style": "markdownDefault", "text": "a"},
                                  {"style": "markdownDefault", "text": "b"}]},
                          {"style": "markdownParagraph", "text": " "}]])");
    // The runs of an item are not grouped, so one bullet with two runs gives two entries in "ul".
    QTest::newRow("bullet item with bold") << "- b **c**"
        << jsonArray(R"([{"style": "markdownParagraph", "text": " "},
                         [{"ul": [{"style": "markdownDefault", "text": "b "},
                                  {"style": "markdownBold", "text": "c"}]},
                          {"style": "markdownParagraph", "text": " "}]])");
    // The inner list becomes an entry of the outer one, right after the item it belongs to, and
    // gets no spacers of its own.
    QTest::newRow("nested bullet list") << "- a\n  - b\n- c"
        << jsonArray(R"([{"style": "markdownParagraph", "text": " "},
                         [{"ul": [{"style": "markdownDefault", "text": "a"},
                                  {"ul": [{"style": "markdownDefault", "text": "b"}]},
                                  {"style": "markdownDefault", "text": "c"}]},
                          {"style": "markdownParagraph", "text": " "}]])");
    QTest::newRow("bullet list inside numbered list") << "1. a\n   - b"
        << jsonArray(R"([[{"style": "markdownDefault", "text": "a"},
                          {"style": "markdownParagraph", "text": " "}],
                         [{"ul": [{"style": "markdownDefault", "text": "b"}]},
                          {"style": "markdownParagraph", "text": " "}],
                         [{"style": "markdownParagraph", "text": " "},
                          {"ol": []},
                          {"style": "markdownParagraph", "text": " "}]])");
    // The cells form one flat array in reading order, with no trace of rows or of the header.
    QTest::newRow("table text is emitted together at the end") << "| A | B |\n|---|---|\n| 1 | 2 |"
        << jsonArray(R"([[{"style": "markdownDefault", "text": "A"},
                          {"style": "markdownDefault", "text": "B"},
                          {"style": "markdownDefault", "text": "1"},
                          {"style": "markdownDefault", "text": "2"}]])");
    QTest::newRow("table text joins the next paragraph") << "| A |\n|---|\n\nz"
        << jsonArray(R"([{"text": [{"style": "markdownDefault", "text": "A"},
                                   {"style": "markdownDefault", "text": "z"}]}])");
}

void TestMarkdownDocument::toPdfMake()
{
    QFETCH(QString, markdown);
    QFETCH(QJsonArray, content);
    MarkdownDocument document;
    document.setMarkdown(markdown);
    // Objects are compared by key, so the order of "style" and "text" in the expected JSON is
    // free, while the order of array elements counts.
    QCOMPARE(document.toPdfMake(), content);
}

void TestMarkdownDocument::softBreakIsDroppedAndParseSucceeds()
{
    QJsonArray emitted;
    // Bypasses setMarkdown, so the line feed stays a soft break. Both runs then land in one value,
    // with nothing between them, whereas a hard break would give two values.
    const int result = md_pdfmake(QStringLiteral("x\ny"),
                                  [&emitted](const QJsonValue& value) { emitted.append(value); });
    QCOMPARE(result, 0);
    QCOMPARE(emitted, jsonArray(R"([{"text": [{"style": "markdownDefault", "text": "x"},
                                               {"style": "markdownDefault", "text": "y"}]}])"));
}

void TestMarkdownDocument::leavingASpanIsLogged()
{
    // The numbers are md4c's span types in the order in which the spans close in the text: 1 for
    // strong, 0 for emphasis and 2 for a link. Qt Test fails the test if an announced message
    // never arrives.
    QTest::ignoreMessage(QtDebugMsg, "leave_span_callback 1");
    QTest::ignoreMessage(QtDebugMsg, "leave_span_callback 0");
    QTest::ignoreMessage(QtDebugMsg, "leave_span_callback 2");
    md_pdfmake(QStringLiteral("**b** *e* [l](t)"), [](const QJsonValue&) {});
}

void TestMarkdownDocument::emptyReceiverParsesNothing()
{
    // Announced twice because each of the two calls below must log its own warning.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^md_pdfmake: ")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^md_pdfmake: ")));
    QCOMPARE(md_pdfmake(QStringLiteral("Hello"), {}), -1);
    // Even with no text to parse, a missing receiver is reported as -1 rather than as success.
    QCOMPARE(md_pdfmake(QString(), nullptr), -1);
}

void TestMarkdownDocument::throwingReceiverStopsTheParse()
{
    // Counted outside the lambda and captured by reference, so the total is right even if the
    // receiver is copied.
    int calls = 0;
    const auto receiver = [&calls](const QJsonValue&) {
        if (++calls == 2)
            throw std::runtime_error("full");
    };
    // Five values would be emitted: a, spacer, b, spacer, c. The second one comes from the
    // spacer pushed when the second paragraph opens, and md4c logs the abort.
    QTest::ignoreMessage(QtDebugMsg, "Aborted from enter_block() callback.");
    // The text already has the two spaces that setMarkdown would add. The exception must reach the
    // caller with its type intact, although the parser itself was stopped in the regular way, as
    // its log message shows.
    QVERIFY_EXCEPTION_THROWN(md_pdfmake(QStringLiteral("a  \n  \nb  \n  \nc"), receiver),
                             std::runtime_error);
    // After the throw the receiver must not be called again, not even to hand over text collected
    // so far.
    QCOMPARE(calls, 2);
}

void TestMarkdownDocument::tokenTypeNames_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");

    // The position in this list is the numeric value of the type, so a type added or moved in the
    // enum needs the same change here and in the loop bound.
    const char* names[] = {"Text", "Cursive", "Bold", "CursiveAndBold", "UnorderedList",
                           "OrderedList", "Header", "LineBreak", "Paragraph", "Hyperlink",
                           "ImageLink", "CodeBlock", "HorizontalLine", "InlineCode"};
    for (int i = 0; i < 14; ++i)
        QTest::addRow("%d", i) << i << QString::fromLatin1(names[i]);
    // The values just outside 0 to 13 must give an empty name instead of reading past the known
    // ones.
    QTest::newRow("below range") << -1 << QString();
    QTest::newRow("above range") << 14 << QString();
}

void TestMarkdownDocument::tokenTypeNames()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QCOMPARE(MarkdownToken::typeToString(static_cast<MarkdownToken::Type>(type)), name);
}

void TestMarkdownDocument::tokenDefaults()
{
    // A default token is of type Text, and its value is null rather than merely empty.
    const MarkdownToken plain;
    QCOMPARE(plain.type, MarkdownToken::Text);
    QVERIFY(plain.value.isNull());

    const MarkdownToken header(MarkdownToken::Header);
    QCOMPARE(header.type, MarkdownToken::Header);
    QVERIFY(header.value.isNull());
}

// The tests need no window system, so a plain QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestMarkdownDocument)
#include "tst_markdowndocument.moc"
