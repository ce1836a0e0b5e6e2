// Invoice number templates: which texts are placeholders (the matches confirmed with the
// independent pcre2grep), the rewrite between tokens and display words, the refusal of templates
// without the running number, and the list of a business's templates.

#include "invoicing/numbertemplate.h"
#include "invoicing/numbertemplatelistbackend.h"

#include <QJsonArray>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

namespace {

// Token and precision may come in any order and repeatedly, and the last of each is the one
// captured: "ID.2.3" gives ID and 3. Spaces are allowed only next to the brackets, and the comma
// inside the class makes "a,b" one token. Either part may be absent, so "[[ .3 ]]" matches without
// a token.
const QString Pattern = QStringLiteral(R"(\[\[\s*((?<token>[a-z,A-Z]+)|\.(?<precision>(\d+)))+\s*\]\])");

// One line per placeholder pcre2grep finds in a line of text: the whole match, its token and its
// precision (empty when unset), joined by "|".
QStringList pcre2grep(const QString& text)
{
    // The text has to be a single line, because pcre2grep matches line by line and the caller
    // looks each match up in the whole text.
    QProcess grep;
    grep.start(QStringLiteral("pcre2grep"), {QStringLiteral("--output=$0|$2|$3"), Pattern});
    grep.write(text.toUtf8() + '\n');
    // Ends the input; without it pcre2grep would go on waiting for more and run into the timeout.
    grep.closeWriteChannel();
    if (!grep.waitForFinished(10000))
        return {QStringLiteral("<pcre2grep did not finish>")};
    const QString out = QString::fromUtf8(grep.readAllStandardOutput());
    return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Gives the stored strings in list order, not the display words.
QStringList stringsOf(const NumberTemplateListBackend& list)
{
    QStringList strings;
    for (const NumberTemplate* numberTemplate : list.templates()->items())
        strings << numberTemplate->string();
    return strings;
}

// Builds the stored form of a list, used both as the input of a load and as the output expected
// from it.
QJsonArray templateArray(const QStringList& strings)
{
    QJsonArray array;
    for (const QString& string : strings)
        array.append(QJsonObject{{"string", string}});
    return array;
}

} // namespace

// Every template and list is created inside the test that uses it, so the tests do not depend on
// their order.
class tst_NumberTemplate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void placeholdersAgreeWithPcre2grep_data();
    void placeholdersAgreeWithPcre2grep();
    void setTexts_data();
    void setTexts();
    void freeStandingTemplateIgnoresTheEmptyString();
    void listLoad_data();
    void listLoad();
    void listEdits();
};

// The rewrite expected from pcre2grep's matches (whole placeholder, token and precision)
// must be what replace() makes of the text, and the tokens met the same.
void tst_NumberTemplate::placeholdersAgreeWithPcre2grep_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("canonical") << "[[ ID ]]-[[ YYYY ]]";
    QTest::newRow("display words") << "[[ Laufnummer ]]-INV-12345-[[ Tag ]].[[ Monat ]].[[ Jahr ]]";
    // Covers a precision after, before and without a token. "[[ .2MM ]]" becomes "[[ .2 ]]",
    // because MM is not in the test's table while the precision is kept.
    QTest::newRow("precisions") << "Nr. [[id.4]]/[[ .2MM ]]-[[ ID.2.3 ]]-[[ .3 ]]";
    // Only the last one is a placeholder; the others have a space inside, digits without a dot, or
    // nothing between the brackets.
    QTest::newRow("look-alikes") << "[[ ID MM ]] [[ 5 ]] [[  ]] [[ ID . 5 ]] [[ID]]";
    // The match begins at the innermost pair of brackets, so "[[[[ DD ]]]]" keeps two brackets on
    // either side as plain text.
    QTest::newRow("nested and commas") << "[[[[ DD ]]]] [[ a,b ]] [[\tYYYY\t]] [[ID]]]]";
    QTest::newRow("no placeholder") << "INV-1 [ID] [[ID";
}

void tst_NumberTemplate::placeholdersAgreeWithPcre2grep()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pcre2grep")).isEmpty())
        QSKIP("pcre2grep is not installed");
    QFETCH(QString, text);
    // Keys are in upper case because tokens are looked up that way. LAUFNUMMER leads to ID, which
    // is a key itself, so a rewrite that went over its own output would wrongly end at N.
    const QMap<QString, QString> table{{"ID", "N"}, {"DD", "T"}, {"A,B", "C"}, {"LAUFNUMMER", "ID"}};

    const QStringList matches = pcre2grep(text);
    QString expected;
    QSet<QString> expectedTokens;
    // Searching on from the end of the last match finds equal placeholders one after the other
    // instead of the first one again.
    int from = 0;
    for (const QString& line : matches) {
        const QStringList parts = line.split(QLatin1Char('|'));
        QCOMPARE(parts.size(), 3);
        const int at = text.indexOf(parts.at(0), from);
        QVERIFY(at >= 0);
        const QString token = parts.at(1).toUpper();
        const QString precision = parts.at(2);
        expectedTokens.insert(token);
        // A token missing from the table gives an empty word but keeps its brackets and precision;
        // it still counts among the tokens met.
        expected += text.mid(from, at - from) + QStringLiteral("[[ ") + table.value(token)
                    + (precision.isEmpty() ? QString() : QLatin1Char('.') + precision) + QStringLiteral(" ]]");
        from = at + parts.at(0).size();
    }
    expected += text.mid(from);

    QSet<QString> tokens;
    // This call also fills tokens, so it has to come before the comparison of the sets.
    QCOMPARE(NumberTemplate::replace(text, table, tokens), expected);
    QCOMPARE(tokens, expectedTokens);
}

// setter "string" or "translated"; the template starts at start, clean. emitted counts
// stringChanged; an accepted change makes the template dirty.
void tst_NumberTemplate::setTexts_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("setter");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("string");
    QTest::addColumn<QString>("translated");
    QTest::addColumn<int>("emitted");
    const QString id = QStringLiteral("[[ ID ]]");
    const QString shownId = QStringLiteral("[[ Laufnummer ]]");
    // The start differs from every accepted result, so each of these rows is a real change with
    // exactly one signal.
    const auto accepted = [&](const char* tag, const QString& setter, const QString& text, const QString& string,
                              const QString& translated) {
        QTest::newRow(tag) << "[[ MM ]]-[[ ID ]]" << setter << text << string << translated << 1;
    };
    // A refusal keeps the old string but still sends one signal, so that a field showing the
    // rejected text returns to the valid one.
    const auto refused = [&](const char* tag, const QString& setter, const QString& text) {
        QTest::newRow(tag) << id << setter << text << id << shownId << 1;
    };
    const QString canonical = QStringLiteral("string");
    const QString shown = QStringLiteral("translated");

    accepted("id and year", canonical, "[[ ID ]]-[[ YYYY ]]", "[[ ID ]]-[[ YYYY ]]", "[[ Laufnummer ]]-[[ Jahr ]]");
    // The canonical setter stores the text untouched; spacing and case are evened out only in the
    // translated form.
    accepted("kept as given", canonical, "[[id]]", "[[id]]", shownId);
    accepted("precision", canonical, "[[ ID.4 ]]", "[[ ID.4 ]]", "[[ Laufnummer.4 ]]");
    accepted("precision first", canonical, "[[ .4ID ]]", "[[ .4ID ]]", "[[ Laufnummer.4 ]]");
    accepted("last precision counts", canonical, "[[ ID.2.3 ]]", "[[ ID.2.3 ]]", "[[ Laufnummer.3 ]]");
    // An unknown token stays in the stored string and only its display is blank. The template
    // passes because the running number is there too.
    accepted("unknown token", canonical, "[[ FOO ]]-[[ ID ]]", "[[ FOO ]]-[[ ID ]]", "[[  ]]-[[ Laufnummer ]]");
    accepted("plain text kept", canonical, "Re [[ID]] / [[ dd ]]", "Re [[ID]] / [[ dd ]]", "Re [[ Laufnummer ]] / [[ Tag ]]");
    accepted("display words", shown, "[[ Laufnummer ]]-INV-12345-[[ Tag ]].[[ Monat ]].[[ Jahr ]]",
             "[[ ID ]]-INV-12345-[[ DD ]].[[ MM ]].[[ YYYY ]]",
             "[[ Laufnummer ]]-INV-12345-[[ Tag ]].[[ Monat ]].[[ Jahr ]]");
    accepted("words in any case", shown, "[[laufnummer.4]]/[[ jahr ]]", "[[ ID.4 ]]/[[ YYYY ]]",
             "[[ Laufnummer.4 ]]/[[ Jahr ]]");
    accepted("short word", shown, "[[ Id ]]", id, shownId);
    accepted("upper-case word", shown, "[[ LAUFNUMMER ]]", id, shownId);
    // The setter for display words also takes the tokens themselves, in any case, and stores them
    // in upper case.
    accepted("tokens typed", shown, "[[ ID ]]-[[ dd ]]", "[[ ID ]]-[[ DD ]]", "[[ Laufnummer ]]-[[ Tag ]]");

    refused("plain text", canonical, "INV-1");
    refused("without running number", canonical, "[[ MM ]]-[[ YYYY ]]");
    // ID does occur in the text, but not inside a valid placeholder, so it does not count as the
    // running number.
    refused("look-alikes", canonical, "[[ ID MM ]] [[ 5 ]] [[ ID . 5 ]]");
    refused("empty", canonical, "");
    refused("unknown word", shown, "[[ Foo ]]");
    refused("unclosed placeholder", shown, "[[ Laufnummer ]");

    QTest::newRow("same string") << id << canonical << id << id << shownId << 0;
    // The comparison is made after the rewrite: "[[laufnummer]]" becomes "[[ ID ]]", which is
    // already held, so there is no signal, unlike after a refusal.
    QTest::newRow("reads back to the same") << id << shown << "[[laufnummer]]" << id << shownId << 0;
}

void tst_NumberTemplate::setTexts()
{
    QFETCH(QString, start);
    QFETCH(QString, setter);
    QFETCH(QString, text);
    QFETCH(QString, string);
    QFETCH(QString, translated);
    QFETCH(int, emitted);

    NumberTemplate numberTemplate;
    numberTemplate.setString(start);
    // Makes sure the start itself was accepted; otherwise the row would compare against a string
    // that was never set.
    QCOMPARE(numberTemplate.string(), start);
    numberTemplate.dirtyObject()->clear();
    QSignalSpy changed(&numberTemplate, &NumberTemplate::stringChanged);
    if (setter == QLatin1String("string"))
        numberTemplate.setString(text);
    else
        numberTemplate.setTranslatedString(text);
    QCOMPARE(numberTemplate.string(), string);
    QCOMPARE(numberTemplate.translatedString(), translated);
    QCOMPARE(changed.count(), emitted);
    // A refused text sends its signal yet leaves the template clean, since the string is the same
    // as before.
    QCOMPARE(numberTemplate.dirtyObject()->dirty(), string != start);
    QCOMPARE(numberTemplate.toJson(), QJsonObject({{"string", string}}));
}

void tst_NumberTemplate::freeStandingTemplateIgnoresTheEmptyString()
{
    NumberTemplate numberTemplate;
    QSignalSpy changed(&numberTemplate, &NumberTemplate::stringChanged);
    // A new template already holds the empty string, so setting it is no change and not a refusal
    // with its signal. The number 7 below reads as an empty string as well.
    numberTemplate.setString(QString());
    numberTemplate.fromJson(QJsonObject{{"string", 7}});
    QCOMPARE(changed.count(), 0);
    QCOMPARE(numberTemplate.translatedString(), QString());
}

// Each load replaces a list that holds one edited template. modified counts every stored string
// that differs from the default (refused or not) plus the one at the end.
void tst_NumberTemplate::listLoad_data()
{
    QTest::addColumn<QJsonArray>("array");
    QTest::addColumn<bool>("ensureNotEmpty");
    QTest::addColumn<QStringList>("strings");
    QTest::addColumn<int>("modified");
    // The default is spelled with the display word "Id", not with the token "ID", and is stored in
    // that form.
    const QString id = QStringLiteral("[[ Id ]]");
    QTest::newRow("empty") << QJsonArray() << false << QStringList() << 1;
    QTest::newRow("empty, ensured") << QJsonArray() << true << QStringList{id} << 1;
    // The text is refused and the default stays: one signal for the attempt and one for the end of
    // the load.
    QTest::newRow("without running number") << templateArray({"Rechnung"}) << false << QStringList{id} << 2;
    // The first entry, the 5 and the empty object each differ from the default, and the third
    // entry equals it: 3 + 1 signals. Entries that cannot be read become default templates and are
    // not dropped.
    QTest::newRow("mixed") << QJsonArray{QJsonObject{{"string", "[[ ID ]]-[[ YYYY ]]"}}, 5,
                                         QJsonObject{{"string", id}}, QJsonObject()}
                           << true << QStringList{"[[ ID ]]-[[ YYYY ]]", id, id, id} << 4;
}

void tst_NumberTemplate::listLoad()
{
    QFETCH(QJsonArray, array);
    QFETCH(bool, ensureNotEmpty);
    QFETCH(QStringList, strings);
    QFETCH(int, modified);

    NumberTemplateListBackend list;
    list.newNumberTemplate();
    // The edit makes the list dirty, so that the check after the load shows that loading cleans
    // it.
    list.templates()->item(0)->setString(QStringLiteral("[[ ID ]]/x"));
    QVERIFY(list.dirtyObject()->dirty());
    QSignalSpy modifiedSpy(&list, &NumberTemplateListBackend::modified);
    QSignalSpy inserted(list.model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(list.model(), &QAbstractItemModel::modelReset);
    QPointer<NumberTemplate> old = list.templates()->item(0);

    if (ensureNotEmpty)
        list.fromJson(array, true);
    else
        QVERIFY(QMetaObject::invokeMethod(&list, "fromJson", Q_ARG(QJsonArray, array)));

    QCOMPARE(stringsOf(list), strings);
    QCOMPARE(list.toJson(), templateArray(strings));
    QCOMPARE(modifiedSpy.count(), modified);
    // A load is one reset and at most one insertion for all rows together, not one per template.
    QCOMPARE(reset.count(), 1);
    QCOMPARE(inserted.count(), strings.isEmpty() ? 0 : 1);
    QVERIFY(!list.dirtyObject()->dirty());
    for (NumberTemplate* numberTemplate : list.templates()->items())
        QCOMPARE(numberTemplate->parent(), static_cast<QObject*>(&list));
    // The old template is deleted with a delay, and no event loop runs inside this test;
    // delivering the pending deletions here is what lets the pointer turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(old.isNull());
}

void tst_NumberTemplate::listEdits()
{
    NumberTemplateListBackend list;
    list.fromJson(templateArray({"[[ ID ]]-A", "[[ ID ]]-B"}));
    // The spy is created after the load, and its count runs on through the whole test, one more
    // per step.
    QSignalSpy modified(&list, &NumberTemplateListBackend::modified);
    QSignalSpy inserted(list.model(), &QAbstractItemModel::rowsInserted);

    list.newNumberTemplate();
    QCOMPARE(modified.count(), 1);
    QCOMPARE(inserted.count(), 1);
    // The second argument of rowsInserted is the first new row: 2, the end of a list of two.
    QCOMPARE(inserted.at(0).at(1).toInt(), 2);
    QCOMPARE(list.toJson().at(2).toObject(), QJsonObject({{"string", "[[ Id ]]"}}));
    QCOMPARE(list.templates()->item(2)->translatedString(), QStringLiteral("[[ Laufnummer ]]"));
    // Adding is reported as a modification but does not make the list dirty; the edit of the text
    // below does.
    QVERIFY(!list.dirtyObject()->dirty());

    // A change of a template's text is a change of the list.
    list.templates()->item(2)->setTranslatedString(QStringLiteral("[[ Laufnummer ]]-C"));
    QCOMPARE(modified.count(), 2);
    QVERIFY(list.dirtyObject()->dirty());

    NumberTemplate foreign;
    // Nothing is removed, yet the signal is still sent. The template lives on the stack, so the
    // list must not delete it.
    list.removeNumberTemplate(&foreign);
    QCOMPARE(modified.count(), 3);
    QCOMPARE(stringsOf(list), QStringList({"[[ ID ]]-A", "[[ ID ]]-B", "[[ ID ]]-C"}));

    // Created only after the attempt with the foreign template, so it counts the real removal
    // alone.
    QSignalSpy removed(list.model(), &QAbstractItemModel::rowsRemoved);
    list.removeNumberTemplate(list.templates()->item(1));
    QCOMPARE(modified.count(), 4);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(1).toInt(), 1);
    QCOMPARE(stringsOf(list), QStringList({"[[ ID ]]-A", "[[ ID ]]-C"}));

    // Emptying sends a single signal for both remaining templates and cleans the list that the
    // edit above had made dirty.
    list.clear();
    QCOMPARE(modified.count(), 5);
    QCOMPARE(list.model()->rowCount(), 0);
    QVERIFY(!list.dirtyObject()->dirty());
}

QTEST_MAIN(tst_NumberTemplate)
#include "tst_numbertemplate.moc"
