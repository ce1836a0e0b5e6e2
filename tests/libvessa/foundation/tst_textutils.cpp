/*
 * Tests four free functions with fixed inputs: replacing $name tokens in a text, reducing a text
 * to a hashtag, and turning JSON arrays into string lists and variants into JSON arrays. Three of
 * them run over rows of data, the fourth compares directly. The rows mostly pin down the edges,
 * such as which characters end a token and what becomes of values of another type.
 */
#include "foundation/textutils.h"

#include <QJsonObject>
#include <QTest>

using TokenMap = QMap<QString, QString>;

class TestTextUtils : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void replaceTokens_data();
    void replaceTokens();
    void cleanHashtag_data();
    void cleanHashtag();
    void jsonArrayToStringList();
    void variantToJsonArray_data();
    void variantToJsonArray();
};

void TestTextUtils::replaceTokens_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<TokenMap>("tokens");
    QTest::addColumn<QString>("expected");

    // A name mapped to an empty value disappears, but the blank before it stays, hence the
    // trailing blank in the result.
    QTest::newRow("query template") << QStringLiteral("SELECT a $cols FROM t $where")
                                    << TokenMap{{QStringLiteral("cols"), QStringLiteral(", b")},
                                                {QStringLiteral("where"), QString()}}
                                    << QStringLiteral("SELECT a , b FROM t ");
    // The text is replaced in a single pass: the "$b" put in for $a is not looked at again, or
    // both places would not end up swapped.
    QTest::newRow("values are not expanded") << QStringLiteral("x $a y $b")
                                             << TokenMap{{QStringLiteral("a"), QStringLiteral("$b")},
                                                         {QStringLiteral("b"), QStringLiteral("$a")}}
                                             << QStringLiteral("x $b y $a");
    // A dollar sign ends the name before it and begins the next one.
    QTest::newRow("adjacent tokens") << QStringLiteral("$a$b")
                                     << TokenMap{{QStringLiteral("a"), QStringLiteral("1")},
                                                 {QStringLiteral("b"), QStringLiteral("2")}}
                                     << QStringLiteral("12");
    // Digits and the underscore belong to the name, so "$table_1" goes as a whole. Unknown names
    // are removed, not left in the text.
    QTest::newRow("empty map removes all") << QStringLiteral("SELECT $cols FROM $table_1")
                                           << TokenMap() << QStringLiteral("SELECT  FROM ");
    QTest::newRow("missing name removed") << QStringLiteral("A $x B $y")
                                          << TokenMap{{QStringLiteral("x"), QStringLiteral("1")}}
                                          << QStringLiteral("A 1 B ");
    // The comma is part of the token alphabet, so "$cols," names "cols,".
    QTest::newRow("comma joins the name") << QStringLiteral("$cols, x")
                                          << TokenMap{{QStringLiteral("cols"), QStringLiteral("a")}}
                                          << QStringLiteral(" x");
    // "$Name" does not find "name" and is removed like any unknown name. The brackets are not part
    // of it and stay.
    QTest::newRow("names are case-sensitive") << QStringLiteral("[$Name]")
                                              << TokenMap{{QStringLiteral("name"), QStringLiteral("x")}}
                                              << QStringLiteral("[]");
    // A dollar sign followed by a blank or by the end of the text has no name and is ordinary
    // text.
    QTest::newRow("bare dollar stays") << QStringLiteral("costs $ 5 $")
                                       << TokenMap{{QStringLiteral("a"), QStringLiteral("1")}}
                                       << QStringLiteral("costs $ 5 $");
    QTest::newRow("non-ascii letter ends the name") << QStringLiteral("$aü")
                                                    << TokenMap{{QStringLiteral("a"), QStringLiteral("1")}}
                                                    << QStringLiteral("1ü");
}

void TestTextUtils::replaceTokens()
{
    QFETCH(QString, text);
    // The alias TokenMap keeps the comma of QMap<QString, QString> out of this macro, where it
    // would separate two arguments.
    QFETCH(TokenMap, tokens);
    QFETCH(QString, expected);
    // The leading :: is needed because the test method of the same name would otherwise hide the
    // free function.
    QCOMPARE(::replaceTokens(text, tokens), expected);
}

void TestTextUtils::cleanHashtag_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // The digits follow a blank and not a letter, so they go even though letters came earlier in
    // the text.
    QTest::newRow("blank, digits, dash") << QStringLiteral("#Büro 2024-neu") << QStringLiteral("Büroneu");
    // The 1 stands right after a letter and stays. The dash is dropped, and with it the 2 that
    // follows it.
    QTest::newRow("digits after a letter stay") << QStringLiteral("#a1-2b") << QStringLiteral("a1b");
    QTest::newRow("leading digits dropped") << QStringLiteral("123abc") << QStringLiteral("abc");
    QTest::newRow("no letter") << QStringLiteral("#2024 !?") << QString();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("underscore dropped") << QStringLiteral("Ärger_über_Ölpreis") << QStringLiteral("ÄrgerüberÖlpreis");
    // U+00C0 and U+017E are the outermost letters kept; U+00BF and U+017F, one step beyond on
    // either side, are dropped.
    QTest::newRow("ends of the range") << QStringLiteral("\u00C0\u017E\u00BF\u017F") << QStringLiteral("\u00C0\u017E");
    QTest::newRow("other scripts dropped") << QStringLiteral("Greek αβγ") << QStringLiteral("Greek");
    // U+0663 is an Arabic digit. It is dropped although it follows a letter, where an ASCII digit
    // would stay.
    QTest::newRow("only ascii digits") << QStringLiteral("a\u0663b") << QStringLiteral("ab");
}

void TestTextUtils::cleanHashtag()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(::cleanHashtag(text), expected);
}

void TestTextUtils::jsonArrayToStringList()
{
    const QJsonArray mixed{1, QStringLiteral("x"), QJsonValue::Null, true, QJsonArray{QStringLiteral("y")},
                           QJsonObject{{QStringLiteral("k"), QStringLiteral("v")}}};
    // Only strings keep their value. Everything else becomes an empty entry and is neither
    // converted nor skipped, so six elements give six entries and the positions still match.
    QCOMPARE(::jsonArrayToStringList(mixed),
             QStringList({QString(), QStringLiteral("x"), QString(), QString(), QString(), QString()}));
    QCOMPARE(::jsonArrayToStringList(QJsonArray()), QStringList());
}

void TestTextUtils::variantToJsonArray_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QJsonArray>("expected");

    QTest::newRow("string list") << QVariant(QStringList{QStringLiteral("a"), QStringLiteral("b")})
                                 << QJsonArray{QStringLiteral("a"), QStringLiteral("b")};
    // Elements keep their types, and an invalid QVariant inside the list becomes JSON null.
    QTest::newRow("variant list") << QVariant(QVariantList{1, QStringLiteral("x"), QVariant(), true})
                                  << QJsonArray{1, QStringLiteral("x"), QJsonValue::Null, true};
    QTest::newRow("json array") << QVariant(QJsonArray{2, 3}) << QJsonArray{2, 3};
    // A single string is neither split at its comma nor wrapped as one element. Variants that hold
    // no list give an empty array.
    QTest::newRow("string") << QVariant(QStringLiteral("a,b")) << QJsonArray();
    QTest::newRow("number") << QVariant(42) << QJsonArray();
    QTest::newRow("invalid") << QVariant() << QJsonArray();
}

void TestTextUtils::variantToJsonArray()
{
    QFETCH(QVariant, value);
    QFETCH(QJsonArray, expected);
    QCOMPARE(::variantToJsonArray(value), expected);
}

QTEST_GUILESS_MAIN(TestTextUtils)
#include "tst_textutils.moc"
