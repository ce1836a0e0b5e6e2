// The message vocabulary: the recipients text of a reply, the one-line text of a card, the icon.

#include "messaging/mailsemantics.h"

#include <QTest>

// Checks the texts MailSemantics builds and the icon it names, compared as whole strings, so that
// blanks, order and capitals count. Qt Test runs replyText and fullTextKeepsPlaceholders once per
// row of the function with the same name and _data at its end. A row's columns are fetched by name
// and type.
class tst_MailSemantics : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void replyText_data();
    void replyText();
    void fullTextKeepsPlaceholders_data();
    void fullTextKeepsPlaceholders();
    void messagesIcon();
};

void tst_MailSemantics::replyText_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("me");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("expected");
    QTest::newRow("sender first, own mention left out, comma ends a name")
        << "Hallo @anna und @bob, siehe #release" << "bob" << "carl" << "@carl @anna #release ";
    // Carl is written in front as the sender, so his mention in the text is dropped, as are the
    // second @anna and #x.
    QTest::newRow("repeated mention and the sender once")
        << "@anna @carl @anna #x #x" << "bob" << "carl" << "@carl @anna #x ";
    QTest::newRow("no sender, no text") << "" << "bob" << "" << "";
    QTest::newRow("no sender") << "frage @anna" << "bob" << "" << "@anna ";
    QTest::newRow("no mentions") << "Guten Morgen" << "bob" << "carl" << "@carl ";
    // Only mentions in the text are held against the own name; the sender stays even if it is the
    // same.
    QTest::newRow("the sender is me") << "@anna" << "bob" << "bob" << "@bob @anna ";
    // The own name is compared with its capitals: @bob goes, @Bob stays.
    QTest::newRow("own name in other capitals") << "@Bob @bob" << "bob" << "carl" << "@carl @Bob ";
    // A mention after a line break or a tab is a mention like any other; the white space before
    // its sign is no part of it.
    QTest::newRow("start of a new line") << "Hallo\n@anna\t#x" << "bob" << "carl" << "@carl @anna #x ";
    QTest::newRow("bar in the sign's place") << "a |x" << "bob" << "" << "|x ";
    QTest::newRow("mail address and lone signs") << "mail@anna.de @ # x" << "bob" << "" << "";
    QTest::newRow("no own name") << "@anna" << "" << "" << "@anna ";
    QTest::newRow("placeholder in the text") << "%1 @anna %2" << "bob" << "%1" << "@%1 @anna ";
}

void tst_MailSemantics::replyText()
{
    QFETCH(QString, source);
    QFETCH(QString, me);
    QFETCH(QString, sender);
    QFETCH(QString, expected);
    QCOMPARE(MailSemantics::instance()->makeReplyText(source, me, sender), expected);
}

void tst_MailSemantics::fullTextKeepsPlaceholders_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("expected");
    QTest::newRow("names and text") << QStringList{"Anna", "Berg", "aberg", "Hallo"} << "Anna Berg aberg Hallo";
    // Empty names keep their separators, hence three blanks before the text.
    QTest::newRow("no names") << QStringList{"", "", "", "Hallo"} << "   Hallo";
    QTest::newRow("placeholders in the text") << QStringList{"Anna", "Berg", "aberg", "%1 und %4 %2"}
                                              << "Anna Berg aberg %1 und %4 %2";
    // Chained arg() calls would fill the next value into a name such as "%2"; each value must
    // arrive unchanged.
    QTest::newRow("placeholder in a name") << QStringList{"%2", "%3", "%4", "x"} << "%2 %3 %4 x";
}

void tst_MailSemantics::fullTextKeepsPlaceholders()
{
    QFETCH(QStringList, values);
    QFETCH(QString, expected);
    QCOMPARE(MailSemantics::fullText(values.at(0), values.at(1), values.at(2), values.at(3)), expected);
}

void tst_MailSemantics::messagesIcon()
{
    // Reading by property name also covers the declaration: an unknown name would give an empty
    // string.
    QCOMPARE(MailSemantics::instance()->property("messagesIcon").toString(),
             QStringLiteral("community/comment-text-multiple-outline"));
}

QTEST_GUILESS_MAIN(tst_MailSemantics)
#include "tst_mailsemantics.moc"
