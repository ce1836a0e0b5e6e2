/*
 * Exercises the XML document class on in-memory input: reading, writing, copying, clearing and the
 * pool of shared strings. The helpers carry most checks: read() and write() run a document through
 * Qt's stream classes, dump() flattens a tree to one line so that whole trees compare as strings,
 * and pointsIntoPool() checks what a dump cannot show, that the tree's pointers lead into its own
 * document's pool. Tests build their own documents and share no state, so they can run in any
 * order.
 */
#include "foundation/xmldocument.h"

#include <QTest>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <memory>
#include <vector>

namespace {

// Compact form of a tree: name[attr=value ...]"text"{children}; empty parts are left out.
QString dump(const XmlElement* element)
{
    // The name is dereferenced unchecked, so each element needs one. Text and both lists may be
    // null, and just null leaves a part out: an existing but empty attribute list would print as
    // [] and an empty text as "".
    QString out = *element->name;
    if (element->attributes) {
        QStringList parts;
        for (const XmlAttribute* attribute : *element->attributes)
            parts << *attribute->name + QLatin1Char('=') + *attribute->value;
        out += QLatin1Char('[') + parts.join(QLatin1Char(' ')) + QLatin1Char(']');
    }
    if (element->text)
        out += QLatin1Char('"') + *element->text + QLatin1Char('"');
    if (element->children) {
        QStringList parts;
        // Recurses depth first in list order, so a dump also pins the order of siblings: a{b c}
        // differs from a{c b}.
        for (const XmlElement* child : *element->children)
            parts << dump(child);
        out += QLatin1Char('{') + parts.join(QLatin1Char(' ')) + QLatin1Char('}');
    }
    return out;
}

bool read(XmlDocument& document, const QByteArray& xml)
{
    // The reader lives for this call alone. A test that needs the reader's own error has to create
    // one itself, as readErrorKeepsPartialTree() does.
    QXmlStreamReader reader(xml);
    return document.readStream(reader);
}

QByteArray write(const XmlDocument& document)
{
    QByteArray out;
    // The writer keeps its default settings here, so the line breaks and the one-space indent that
    // the tests expect have to come from writeStream().
    QXmlStreamWriter writer(&out);
    document.writeStream(writer);
    return out;
}

// Every string pointer of the tree must be the pooled copy of the document it belongs to.
bool pointsIntoPool(const XmlDocument& document, const XmlElement* element)
{
    // Compares addresses, not text. findString() gives the pooled pointer or null, so a name with
    // equal text stored elsewhere fails as surely as one that was never pooled.
    if (document.findString(*element->name) != element->name)
        return false;
    if (element->text && document.findString(*element->text) != element->text)
        return false;
    if (element->attributes) {
        for (const XmlAttribute* attribute : *element->attributes) {
            if (document.findString(*attribute->name) != attribute->name
                || document.findString(*attribute->value) != attribute->value)
                return false;
        }
    }
    if (element->children) {
        // Descends the whole tree, so calling this with the root covers the document.
        for (const XmlElement* child : *element->children) {
            if (!pointsIntoPool(document, child))
                return false;
        }
    }
    return true;
}

// Ends with the line break that the written output has after the declaration, so the expected root
// element can follow directly.
const QByteArray declaration = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");

} // namespace

class TestXmlDocument : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void freshDocumentAndClear();
    void readsHeaderAndWritesItBack();
    // Qt Test calls a slot ending in _data first and then runs the slot of the same name once per
    // row, so the two names must stay in step.
    void readTree_data();
    void readTree();
    void readAddsToExistingTree();
    void readErrorKeepsPartialTree_data();
    void readErrorKeepsPartialTree();
    void writesTextElementsWithTagsAndOthersEmpty();
    void nestedDocumentRoundTrip();
    void lookupIsByAddressOnly();
    void duplicateAttributesAreKeptAndWritten();
    void pooledAddressesSurviveGrowth();
    void copyTakesRootDescendantsOnly();
    void assignmentReplacesTreeAndSurvivesSelf();
};

void TestXmlDocument::freshDocumentAndClear()
{
    XmlDocument document;
    QCOMPARE(*document.root->name, QStringLiteral("root"));
    QCOMPARE(document.root->text, nullptr);
    QCOMPARE(document.root->attributes, nullptr);
    QCOMPARE(document.root->children, nullptr);
    // The single entry is the root's own name: even a fresh document has pooled "root".
    QCOMPARE(document.strings.size(), size_t(1));
    QVERIFY(document.errorString.isEmpty());

    // By the time the error comes, the tree holds an attribute, a text and a child, so clear() has
    // something of each kind to remove.
    QVERIFY(!read(document, "<a x=\"1\">t<b/>"));   // premature end: an error to keep
    const QString error = document.errorString;
    QVERIFY(!error.isEmpty());
    document.clear();
    QCOMPARE(dump(document.root), QStringLiteral("root"));
    QCOMPARE(document.strings.size(), size_t(1));
    QCOMPARE(document.findString(QStringLiteral("a")), nullptr);
    // After clearing, the root's name must again be the pooled pointer and not merely equal text,
    // or lookups by address would miss it.
    QCOMPARE(document.findString(QStringLiteral("root")), document.root->name);
    // clear() resets tree and pool but leaves the error of the last read in place, so an empty
    // errorString cannot be taken as a sign of a cleared document.
    QCOMPARE(document.errorString, error);
}

void TestXmlDocument::readsHeaderAndWritesItBack()
{
    XmlDocument document;
    QVERIFY(read(document, "<hdr a=\"1\" b=\"2\"/>"));
    const XmlElement* root = document.root;
    QCOMPARE(*root->name, QStringLiteral("hdr"));
    // Absent text and absent children are null pointers, not empty objects; code that walks a tree
    // has to test for null first.
    QCOMPARE(root->text, nullptr);
    QCOMPARE(root->children, nullptr);
    QVERIFY(root->attributes);
    QCOMPARE(root->attributes->size(), 2);
    QCOMPARE(*root->attributes->at(0)->name, QStringLiteral("a"));
    QCOMPARE(*root->attributes->at(0)->value, QStringLiteral("1"));
    QCOMPARE(*root->attributes->at(1)->name, QStringLiteral("b"));
    QCOMPARE(*root->attributes->at(1)->value, QStringLiteral("2"));
    QVERIFY(document.errorString.isEmpty());

    // The writer ends a document whose root is empty with a blank line.
    QCOMPARE(write(document), declaration + "<hdr a=\"1\" b=\"2\"/>\n\n");
}

void TestXmlDocument::readTree_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("tree");

    // Whitespace is dropped even where it is the whole content of an element: c holds one blank
    // and still ends up without text.
    QTest::newRow("whitespace between elements dropped")
        << QByteArray("<a>\n  <b k=\"v\"/>\n\t<c> </c>\n</a>") << QStringLiteral("a{b[k=v] c}");
    QTest::newRow("text after a child goes to the child")
        << QByteArray("<a><b/>x</a>") << QStringLiteral("a{b\"x\"}");
    QTest::newRow("text before a child stays on the parent")
        << QByteArray("<a>x<b/></a>") << QStringLiteral("a\"x\"{b}");
    // The comment makes the reader deliver two runs, x and y. An element has one text, and the
    // second run replaces the first instead of being appended.
    QTest::newRow("comment splits text, later run wins")
        << QByteArray("<a>x<!--c-->y</a>") << QStringLiteral("a\"y\"");
    QTest::newRow("entities and CDATA are text")
        << QByteArray("<a><b>1 &lt; 2</b><c><![CDATA[<x>]]></c></a>")
        << QStringLiteral("a{b\"1 < 2\" c\"<x>\"}");
    // The namespace declaration appears as an ordinary attribute ahead of p:k. Prefixes vanish
    // from element names, so p:a and p:b are stored as a and b.
    QTest::newRow("element names local, attribute names qualified")
        << QByteArray("<p:a xmlns:p=\"urn:x\" p:k=\"1\"><p:b/></p:a>")
        << QStringLiteral("a[xmlns:p=urn:x p:k=1]{b}");
    // Each end tag must lead back to the parent. If the close of b were missed, d would land
    // inside b instead of beside it.
    QTest::newRow("siblings after a nested close")
        << QByteArray("<a><b><c/></b><d/><e><f/></e></a>") << QStringLiteral("a{b{c} d e{f}}");
    QTest::newRow("declaration, processing instruction and comments ignored")
        << QByteArray("<?xml version=\"1.0\"?><!--top--><?pi data?><a/>") << QStringLiteral("a");
}

void TestXmlDocument::readTree()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, tree);

    XmlDocument document;
    QVERIFY(read(document, xml));
    QCOMPARE(dump(document.root), tree);
    // The dump compares text alone, so the addresses need a check of their own.
    QVERIFY(pointsIntoPool(document, document.root));
}

void TestXmlDocument::readAddsToExistingTree()
{
    XmlDocument document;
    QVERIFY(read(document, "<a><b/></a>"));
    // A second read does not start afresh: a{b} becomes c, gains k=1, and d is appended after b.
    // Call clear() first where a clean tree is wanted.
    QVERIFY(read(document, "<c k=\"1\"><d/></c>"));
    // The second root renames the root; its attributes and children are added to what is there.
    QCOMPARE(dump(document.root), QStringLiteral("c[k=1]{b d}"));
}

void TestXmlDocument::readErrorKeepsPartialTree_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("tree");

    // No start tag arrives, so the root keeps its initial name.
    QTest::newRow("empty input") << QByteArray() << QStringLiteral("root");
    // The element d is opened but not closed and is in the tree all the same, so an element is
    // attached before its end tag is seen.
    QTest::newRow("premature end") << QByteArray("<a><b x=\"1\"/><c>t</c><d>") << QStringLiteral("a{b[x=1] c\"t\" d}");
    QTest::newRow("mismatched tag") << QByteArray("<a><b></a>") << QStringLiteral("a{b}");
    // The error comes before b is applied, so the root stays a. In readAddsToExistingTree() the
    // second root comes from a reader of its own, which is why it renames the root there.
    QTest::newRow("second top-level element") << QByteArray("<a/><b/>") << QStringLiteral("a");
}

void TestXmlDocument::readErrorKeepsPartialTree()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, tree);

    XmlDocument document;
    // Created here instead of through read(), because the reader's error text is compared with the
    // document's afterwards.
    QXmlStreamReader reader(xml);
    QCOMPARE(document.readStream(reader), false);
    QVERIFY(reader.hasError());
    QVERIFY(!document.errorString.isEmpty());
    QCOMPARE(document.errorString, reader.errorString());
    QCOMPARE(dump(document.root), tree);
}

void TestXmlDocument::writesTextElementsWithTagsAndOthersEmpty()
{
    XmlDocument document;
    XmlElement* root = document.root;
    // Names are bare pointers, so renaming the root means pointing it at another pooled string.
    // Elements built by hand must use internString() as well, or lookups by address would not find
    // them.
    root->name = document.internString(QStringLiteral("doc"));
    const QString* k = document.internString(QStringLiteral("k"));
    XmlElement* withText = root->createChildElement(document.internString(QStringLiteral("t")),
                                                    document.internString(QStringLiteral("a < b & c")));
    withText->createAttribute(k, document.internString(QStringLiteral("1")));
    XmlElement* empty = root->createChildElement(document.internString(QStringLiteral("e")));
    empty->createAttribute(k, document.internString(QStringLiteral("\"q\"")));
    // Mixed content: the text is written ahead of the children. The first child follows the text
    // without a line break, since a break there would become part of the content, and the end tag
    // then gets its own line.
    XmlElement* parent = root->createChildElement(document.internString(QStringLiteral("p")),
                                                  document.internString(QStringLiteral("x")));
    parent->createChildElement(document.internString(QStringLiteral("e")));

    QCOMPARE(write(document), declaration
                                  + "<doc>\n"
                                    " <t k=\"1\">a &lt; b &amp; c</t>\n"
                                    " <e k=\"&quot;q&quot;\"/>\n"
                                    " <p>x<e/>\n </p>\n"
                                    "</doc>\n");
}

void TestXmlDocument::nestedDocumentRoundTrip()
{
    // Already laid out the way the writer does it, with one space per level and short tags for
    // empty elements. That is what allows the byte-for-byte comparison with the output below; any
    // other layout would read the same but not match.
    const QByteArray xml = declaration
        + "<stream version=\"3\" mode=\"full\">\n"
          " <user id=\"7\" role=\"admin\">\n"
          "  <name>Jörg Übel</name>\n"
          "  <tags>\n"
          "   <tag>a</tag>\n"
          "   <tag>b &amp; c</tag>\n"
          "  </tags>\n"
          "  <avatar/>\n"
          " </user>\n"
          " <empty flag=\"\"/>\n"
          "</stream>\n";

    XmlDocument first;
    QVERIFY(read(first, xml));
    QCOMPARE(dump(first.root),
             QStringLiteral("stream[version=3 mode=full]{user[id=7 role=admin]{name\"Jörg Übel\" "
                            "tags{tag\"a\" tag\"b & c\"} avatar} empty[flag=]}"));
    // Equal strings share one pooled copy.
    const XmlElement* tags = first.root->children->at(0)->findChildElement(first.findString(QStringLiteral("tags")));
    QVERIFY(tags);
    // Compares pointers: both elements are named "tag" and must refer to one string.
    QCOMPARE(tags->children->at(0)->name, tags->children->at(1)->name);
    QCOMPARE(write(first), xml);

    XmlDocument second;
    QVERIFY(read(second, write(first)));
    // The documents have separate pools, so their trees are compared as dumps and not by address.
    QCOMPARE(dump(second.root), dump(first.root));
}

void TestXmlDocument::lookupIsByAddressOnly()
{
    XmlDocument document;
    QVERIFY(read(document, "<hdr a=\"1\"><c/></hdr>"));
    // Same text as the attribute's name but at another address, so the lookup must not find it.
    const QString equalCopy = QStringLiteral("a");

    QCOMPARE(document.root->findAttribute(&equalCopy), nullptr);
    QCOMPARE(document.root->findAttribute(nullptr), nullptr);
    const QString* pooled = document.findString(QStringLiteral("a"));
    QVERIFY(pooled);
    // Interning text that is already pooled returns the existing pointer, so internString() can
    // also be used to obtain a lookup key. Unlike findString(), it adds the text when it is
    // missing.
    QCOMPARE(document.internString(QStringLiteral("a")), pooled);
    QCOMPARE(document.root->findAttribute(pooled), document.root->attributes->at(0));

    const QString childName = QStringLiteral("c");
    QCOMPARE(document.root->findChildElement(&childName), nullptr);
    QCOMPARE(document.root->findChildElement(nullptr), nullptr);
    QCOMPARE(document.root->findChildElement(document.internString(childName)), document.root->children->at(0));

    // Neither list exists on the leaf, and a lookup must not create one.
    const XmlElement* leaf = document.root->children->at(0);
    QCOMPARE(leaf->findAttribute(pooled), nullptr);
    QCOMPARE(leaf->findChildElement(leaf->name), nullptr);
    QCOMPARE(leaf->attributes, nullptr);
    QCOMPARE(leaf->children, nullptr);

    // findString never adds; a different document's copy never matches.
    const size_t poolSize = document.strings.size();
    QCOMPARE(document.findString(QStringLiteral("missing")), nullptr);
    QCOMPARE(document.strings.size(), poolSize);
    XmlDocument other;
    QCOMPARE(document.root->findAttribute(other.internString(QStringLiteral("a"))), nullptr);
}

void TestXmlDocument::duplicateAttributesAreKeptAndWritten()
{
    XmlDocument document;
    // Built by calls because well-formed XML cannot repeat an attribute name within an element.
    XmlElement* e = document.root->createChildElement(document.internString(QStringLiteral("e")));
    const QString* k = document.internString(QStringLiteral("k"));
    XmlAttribute* first = e->createAttribute(k, document.internString(QStringLiteral("1")));
    XmlAttribute* second = e->createAttribute(k, document.internString(QStringLiteral("2")));

    QCOMPARE(e->attributes->size(), 2);
    QCOMPARE(e->attributes->at(0), first);
    QCOMPARE(e->attributes->at(1), second);
    // With equal names the lookup stops at the first in list order, here the one with value 1; the
    // second is reachable through the list alone.
    QCOMPARE(e->findAttribute(k), first);
    QCOMPARE(write(document), declaration + "<root>\n <e k=\"1\" k=\"2\"/>\n</root>\n");
}

void TestXmlDocument::pooledAddressesSurviveGrowth()
{
    // Thousands of entries force the pool to grow many times; no earlier address may move.
    XmlDocument document;
    std::vector<const QString*> pointers;
    const int count = 20000;
    pointers.reserve(count);
    for (int i = 0; i < count; ++i)
        pointers.push_back(document.internString(QStringLiteral("s%1").arg(i)));
    // One more than the strings added, for the root's name: 20000 + 1 = 20001.
    QCOMPARE(document.strings.size(), size_t(count + 1));

    // Runs after all insertions, so even the first pointers have lived through every growth of the
    // pool. Tree elements hold such pointers, and a string that moved would leave them dangling.
    for (int i = 0; i < count; ++i) {
        const QString expected = QStringLiteral("s%1").arg(i);
        QCOMPARE(*pointers[size_t(i)], expected);
        QCOMPARE(document.findString(expected), pointers[size_t(i)]);
        QCOMPARE(document.internString(expected), pointers[size_t(i)]);
    }
    QCOMPARE(document.strings.size(), size_t(count + 1));
    QCOMPARE(*document.root->name, QStringLiteral("root"));
}

void TestXmlDocument::copyTakesRootDescendantsOnly()
{
    // On the heap so that it can be destroyed while the copy lives on.
    auto original = std::make_unique<XmlDocument>();
    QVERIFY(read(*original, "<hdr a=\"1\">t<c k=\"v\">x<d/></c><e/></hdr>"));

    const XmlDocument copy(*original);
    // The copy's root keeps its own name and takes neither a=1 nor the text t; the children c and
    // e come over with all that is below them.
    QCOMPARE(dump(copy.root), QStringLiteral("root{c[k=v]\"x\"{d} e}"));
    QVERIFY(pointsIntoPool(copy, copy.root));
    // Strings of the other root itself are not pooled in the copy.
    QCOMPARE(copy.findString(QStringLiteral("hdr")), nullptr);
    QCOMPARE(copy.findString(QStringLiteral("t")), nullptr);
    QVERIFY(copy.root->children->at(0)->name != original->root->children->at(0)->name);

    // A copy that still pointed into the original's pool or shared its elements would read freed
    // memory in the next dump.
    original.reset();
    QCOMPARE(dump(copy.root), QStringLiteral("root{c[k=v]\"x\"{d} e}"));
}

void TestXmlDocument::assignmentReplacesTreeAndSurvivesSelf()
{
    XmlDocument source;
    QVERIFY(read(source, "<hdr><a>1</a></hdr>"));
    XmlDocument target;
    QVERIFY(read(target, "<old><gone/></old>"));

    XmlDocument& result = (target = source);
    QCOMPARE(&result, &target);
    QCOMPARE(dump(target.root), QStringLiteral("root{a\"1\"}"));
    // Assignment drops the target's old strings along with its old tree. The source's root name
    // hdr is not taken over either, as with the copy constructor.
    QCOMPARE(target.findString(QStringLiteral("gone")), nullptr);
    QVERIFY(pointsIntoPool(target, target.root));

    XmlDocument& self = target;
    // An assignment that cleared the target before copying would empty its own source here and
    // leave a bare root.
    target = self;
    QCOMPARE(dump(target.root), QStringLiteral("root{a\"1\"}"));
    QVERIFY(pointsIntoPool(target, target.root));
}

// Runs the slots under a QCoreApplication, without a display. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestXmlDocument)
#include "tst_xmldocument.moc"
