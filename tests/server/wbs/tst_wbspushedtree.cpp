// The text of the tree a "WbsSaved" push carries (WbsPushedTree), written in one pass, against the
// reduced tree built as JSON objects and written by QJsonDocument, as the save made it before:
// both must give the same bytes, whatever the saved tree holds.

#include "wbs/wbspushedtree.h"

#include "support/wbspushedtreebyobjects.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace AppServer;

// Each row holds a rootNode as JSON text. The test parses it once, puts it under two different
// metaInfo values and compares the two writers byte by byte, so key order, escapes and number
// formats count as much as the content. A new kind of node content needs just a new row.
class TestWbsPushedTree : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameTextAsTheReducedObjects_data();
    void sameTextAsTheReducedObjects();
};

void TestWbsPushedTree::sameTextAsTheReducedObjects_data()
{
    QTest::addColumn<QString>("rootNode");

    QTest::newRow("keys dropped and kept")
        << R"({"guid":"{r}","entityType":"project","name":"R","status":"open","color":"#ff0000","nodesMoved":true,)"
           R"("children":[{"guid":"{a}","entityType":"task","branch":"Planung","action":"add","priority":"high"},)"
           R"({"guid":"{b}","action":"remove","nodesMoved":false,"children":[{"guid":"{c}"}]}]})";
    QTest::newRow("text that needs escaping")
        << R"({"guid":"a\"b\\c/d","branch":"Ab\u00e4nderung \t\n\u0001 \u20ac \ud83d\ude00","children":[]})";
    QTest::newRow("a quote or a backslash alone") << R"({"guid":"a\\b","branch":"say \"hi\""})";
    // The double quote and the backslash are left out because they would break the raw JSON around
    // %1; the rows above cover them. The percent sign does no harm, since arg() does not look for
    // markers in the text it inserts.
    QTest::newRow("every printable character")
        << QStringLiteral(R"({"guid":"%1"})")
               .arg(QString::fromLatin1(" !#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`"
                                        "abcdefghijklmnopqrstuvwxyz{|}~\x7f"));
    QTest::newRow("values that are no text")
        << R"({"guid":17,"entityType":8,"nodesMoved":1.5,"action":null,"branch":{"x":[1,"y"]},)"
           R"("children":[{"guid":"{a}","nodesMoved":"yes","entityType":-0.25e-3}]})";
    QTest::newRow("children that are no list or no objects")
        << R"({"guid":"{r}","children":[3,"x",null,[],{},{"children":"none"}]})";
    QTest::newRow("a node without pushed keys") << R"({"name":"only a name"})";
    QTest::newRow("deep") << R"({"guid":"1","children":[{"guid":"2","children":[{"guid":"3","children":[)"
                             R"({"guid":"4","branch":"","children":[{"guid":"5"}]}]}]}]})";
}

void TestWbsPushedTree::sameTextAsTheReducedObjects()
{
    QFETCH(QString, rootNode);
    QJsonParseError error;
    const QJsonObject root = QJsonDocument::fromJson(rootNode.toUtf8(), &error).object();
    // A mistyped row would parse to an empty object, on which both writers could agree, so the
    // parse error is checked before anything is compared.
    QCOMPARE(error.error, QJsonParseError::NoError);
    // The second metaInfo nests a non-ASCII text and a fraction in a list, so the writing of
    // metaInfo is compared beyond a plain number.
    for (const QJsonValue& metaInfo : {QJsonValue(QJsonObject{{"version", 1}}),
                                       QJsonValue(QJsonObject{{"version", 2}, {"tags", QJsonArray{"ä", 1.5}}})}) {
        const QJsonObject tree{{"metaInfo", metaInfo}, {"rootNode", root}};
        const QByteArray text = WbsPushedTree::text(tree);
        QCOMPARE(text, WbsPushedTreeByObjects::text(tree));
        QCOMPARE(QJsonDocument::fromJson(text).object(),
                 QJsonDocument::fromJson(WbsPushedTreeByObjects::text(tree)).object());
    }
}

QTEST_GUILESS_MAIN(TestWbsPushedTree)
#include "tst_wbspushedtree.moc"
