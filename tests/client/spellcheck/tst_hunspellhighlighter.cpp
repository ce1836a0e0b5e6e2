// The highlighter and the dictionaries behind it, with the hunspell command on the same files as
// the oracle: which words count as known, the merged suggestions, which characters of a block are
// coloured, when the document is coloured anew, and what a missing dictionary leaves.

#include "support/spellcheckdocument.h"

#include "spellcheck/hunspellhighlighter.h"
#include "spellcheck/spellcheckdictionaries.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

namespace {

// Known and unknown in either language, with umlauts, "ß", digits and punctuation.
const QStringList OracleWords = {
    "Haus", "Hauss", "house", "houze", "Straße", "Strasse", "weiß", "Weiss", "Grüße", "colour", "color",
    "Fahrrad", "Fahrad", "the", "teh", "Verantwortung", "Verantwortumg", "E-Mail", "123", "2026", "Haus,",
    "(Haus)", "»Hauss«", "house.", "(123)", "Qwxyzt", "über", "uber", "naïve", "usw.", "z.B."
};

// Misspelt words whose suggestions differ between the languages and overlap in part.
const QStringList SuggestionWords = { "Hauss", "houze", "Strase", "Fahrad", "Komputer", "teh" };

// hunspell takes a dictionary as a path without its ending and finds the ".aff" and ".dic" files
// under it, so "de" becomes the dictionary folder plus "/de/index".
QString dictionaryBase(const QString& language)
{
    return SpellcheckDocument::dictionaryFolder() + QLatin1Char('/') + language + QStringLiteral("/index");
}

// The hunspell command over one word per line with the language's built dictionary; its output.
QStringList runHunspell(const QString& language, const QStringList& options, const QStringList& words)
{
    QProcess process;
    // The options go first, then -d with the base path. No file is named, so the command reads the
    // words from its standard input.
    process.start(QStringLiteral("hunspell"), options + QStringList{ QStringLiteral("-d"), dictionaryBase(language) });
    // A command that does not start gives an empty list, which the check for "Hauss" in
    // initTestCase turns into a failure before any other test runs.
    if (!process.waitForStarted())
        return {};
    process.write((words.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    // The end of input is what lets the command finish; with the channel left open it would go on
    // waiting for words until the 60 seconds below are over.
    process.closeWriteChannel();
    process.waitForFinished(60000);
    // Output that ends with a line feed leaves an empty last entry. It starts with neither "& "
    // nor "# ", and no oracle word trims to nothing, so it changes no result.
    return QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
}

// The command's suggestions for each word ("hunspell -a": "& word n offset: a, b" or "# word
// offset" for none).
QHash<QString, QStringList> suggestionsOf(const QString& language, const QStringList& words)
{
    QHash<QString, QStringList> result;
    // A word the language accepts is answered with another sign and gets no entry here;
    // suggestionsMergeTheCommandsLists relies on that.
    for (const QString& line : runHunspell(language, { QStringLiteral("-a") }, words)) {
        if (line.startsWith(QLatin1String("& "))) {
            // "& Hauss 2 0: Haus, Hass" gives the key "Hauss" and the list "Haus", "Hass".
            // Splitting at the comma with its space keeps a suggestion made of two words in one
            // piece.
            const int colon = line.indexOf(QStringLiteral(": "));
            result.insert(line.section(QLatin1Char(' '), 1, 1), line.mid(colon + 2).split(QStringLiteral(", ")));
        } else if (line.startsWith(QLatin1String("# "))) {
            // The empty list still makes contains() true, which keeps a misspelt word without
            // suggestions apart from an accepted one.
            result.insert(line.section(QLatin1Char(' '), 1, 1), {});
        }
    }
    return result;
}

// The merge of two suggestion lists: per language at most limit new ones, at least one.
QJsonArray merged(const QStringList& german, const QStringList& english, int limit)
{
    QJsonArray result;
    // Shared by both languages: a word that both offer appears once, labelled "DE", because the
    // German list goes first.
    QSet<QString> taken;
    for (const auto& [list, label] : { std::pair{ german, "DE" }, std::pair{ english, "EN" } }) {
        // The count restarts for each language and skipped duplicates do not add to it: with limit
        // 2, German "Haus", "Hass" and English "Haus", "Hausa", "Huss" give two entries each.
        int added = 0;
        for (const QString& word : list) {
            if (taken.contains(word))
                continue;
            taken.insert(word);
            result.append(QJsonObject{ { "text", word }, { "lang", label } });
            // Compared after the entry is appended, with 0 lifted to 1, so limits 0 and 1 give the
            // same result.
            if (++added >= qMax(limit, 1))
                break;
        }
    }
    return result;
}

// The token as the highlighter checks it.
QString trimmed(const QString& token)
{
    // The middle group is lazy, so trailing punctuation falls to the last class: "»Hauss«" gives
    // "Hauss" and "z.B." gives "z.B", its inner point kept. A token of punctuation alone gives an
    // empty string.
    static const QRegularExpression trim(QStringLiteral("^[^A-Za-z\u00c0-\u017e\\d]*(.*?)[^A-Za-z\u00c0-\u017e\\d]*$"));
    return trim.match(token).captured(1);
}

void processPendingEvents()
{
    // The first highlighting pass waits in the event loop, so a test has to run the loop before it
    // looks at colours it did not ask for with rehighlight().
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace

// Each test makes its own document and highlighter. Those that pass no dictionaries to the
// highlighter depend on the shared ones that initTestCase loads; the others bring their own, to
// see them unloaded or incomplete.
class tst_HunspellHighlighter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void isWordOkAsTheCommand_data();
    void isWordOkAsTheCommand();
    void suggestionsMergeTheCommandsLists_data();
    void suggestionsMergeTheCommandsLists();
    void colouredRanges_data();
    void colouredRanges();
    void switchingRehighlights_data();
    void switchingRehighlights();
    void coloursOnceLoaded();
    void missingDictionary_data();
    void missingDictionary();

private:
    // The trimmed oracle words the command rejects, per language; filled once in initTestCase and
    // afterwards only read.
    QSet<QString> m_rejectedByGerman;
    QSet<QString> m_rejectedByEnglish;
};

void tst_HunspellHighlighter::initTestCase()
{
    QVERIFY(SpellcheckDocument::loadSharedDictionaries());
    QStringList words;
    // The command gets the trimmed forms because isWordOkAsTheCommand looks up trimmed(word) in
    // its output.
    for (const QString& word : OracleWords)
        words.append(trimmed(word));
    // With -l the command prints just the misspelt words, one to a line, so the output is the
    // rejected set as it stands.
    const QStringList german = runHunspell(QStringLiteral("de"), { QStringLiteral("-l") }, words);
    const QStringList english = runHunspell(QStringLiteral("en"), { QStringLiteral("-l") }, words);
    // "Hauss" is wrong in both languages, so a working command must list it. Without this check an
    // empty output would make every oracle word count as known.
    QVERIFY2(german.contains(QStringLiteral("Hauss")) && english.contains(QStringLiteral("Hauss")),
             "the hunspell command does not answer");
    m_rejectedByGerman = QSet<QString>(german.begin(), german.end());
    m_rejectedByEnglish = QSet<QString>(english.begin(), english.end());
}

void tst_HunspellHighlighter::isWordOkAsTheCommand_data()
{
    QTest::addColumn<QString>("word");
    for (const QString& word : OracleWords)
        QTest::newRow(qPrintable(word)) << word;
}

// The highlighter checks a token without the characters before and after it that are neither
// letters nor digits; the command is asked about that same form. isWordOk checks the word as
// given, so it is compared where nothing was trimmed.
void tst_HunspellHighlighter::isWordOkAsTheCommand()
{
    QFETCH(QString, word);
    const QString checked = trimmed(word);
    // Unknown means rejected by both: a word that one language rejects and the other accepts is
    // known.
    const bool known = !(m_rejectedByGerman.contains(checked) && m_rejectedByEnglish.contains(checked));

    QTextDocument doc(word);
    HunspellHighlighter highlighter(&doc);
    highlighter.setEnabled(true);
    // Runs the pass at once, so the colours can be read without processing events.
    highlighter.rehighlight();
    // An entry is the offset and the trimmed form, so "»Hauss«" is expected as "1:Hauss".
    QCOMPARE(SpellcheckDocument::colouredWords(doc), known ? QStringList{} : QStringList{ QStringLiteral("%1:%2").arg(word.indexOf(checked)).arg(checked) });
    if (checked == word)
        QCOMPARE(highlighter.isWordOk(word), known);
}

void tst_HunspellHighlighter::suggestionsMergeTheCommandsLists_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("limit");
    for (const QString& word : SuggestionWords) {
        for (int limit : { 0, 1, 2, 5 })
            QTest::addRow("%s limit %d", qPrintable(word), limit) << word << limit;
    }
}

void tst_HunspellHighlighter::suggestionsMergeTheCommandsLists()
{
    QFETCH(QString, word);
    QFETCH(int, limit);
    // Static, so the command runs once per language for all 24 rows, six words with four limits
    // each.
    static const QHash<QString, QStringList> german = suggestionsOf(QStringLiteral("de"), SuggestionWords);
    static const QHash<QString, QStringList> english = suggestionsOf(QStringLiteral("en"), SuggestionWords);
    // An entry exists only for a word the command rejects, so this also proves that each word is
    // misspelt in both languages.
    QVERIFY(german.contains(word) && english.contains(word));

    QTextDocument doc;
    // Neither switched on nor given any text: suggestions depend on the dictionaries alone.
    HunspellHighlighter highlighter(&doc);
    QCOMPARE(highlighter.suggestions(word, limit), merged(german.value(word), english.value(word), limit));
}

void tst_HunspellHighlighter::colouredRanges_data()
{
    QTest::addColumn<QString>("text");
    // The number before the colon counts from the start of the document, not of the block.
    QTest::addColumn<QStringList>("coloured");
    QTest::newRow("one unknown") << "Hauss und house" << QStringList{ "0:Hauss" };
    QTest::newRow("punctuation around") << "(Hauss), »Hauss«!" << QStringList{ "1:Hauss", "10:Hauss" };
    QTest::newRow("digits in parentheses") << "(123) Hauss" << QStringList{ "6:Hauss" };
    QTest::newRow("punctuation only") << "-- ... !? «»" << QStringList{};
    QTest::newRow("sharp s") << "Straße Strasse" << QStringList{ "7:Strasse" };
    QTest::newRow("no-break space and tab") << "Hauss\u00a0house\tFahrad" << QStringList{ "0:Hauss", "12:Fahrad" };
    // A block end counts as one character: "Haus" and its end take 0 to 4, the second block with
    // its end 5 to 16, the empty block 17, so "teh" starts at 18.
    QTest::newRow("several blocks") << "Haus\nHauss house\n\nteh" << QStringList{ "5:Hauss", "18:teh" };
    QTest::newRow("inner punctuation kept") << "Haus-Hauss" << QStringList{ "0:Haus-Hauss" };
}

void tst_HunspellHighlighter::colouredRanges()
{
    QFETCH(QString, text);
    QFETCH(QStringList, coloured);
    QTextDocument doc(text);
    HunspellHighlighter highlighter(&doc);
    // Switched on while the first pass is still pending, so that pass already colours.
    highlighter.setEnabled(true);
    processPendingEvents();
    QCOMPARE(SpellcheckDocument::colouredWords(doc), coloured);
}

void tst_HunspellHighlighter::switchingRehighlights_data()
{
    QTest::addColumn<bool>("firstPassBefore");
    QTest::addColumn<QVector<bool>>("switches");
    QTest::addColumn<bool>("coloured");
    QTest::newRow("first on before the first pass") << false << QVector<bool>{ true } << true;
    // The first switching on leaves the highlighting to the first pass; when that is already over,
    // nothing is coloured by the switch itself.
    QTest::newRow("first on after the first pass") << true << QVector<bool>{ true } << false;
    QTest::newRow("off again") << false << QVector<bool>{ true, false } << false;
    // Once it has been switched off, switching on does highlight anew, unlike the very first time.
    QTest::newRow("on again") << true << QVector<bool>{ true, false, true } << true;
    QTest::newRow("repeated on") << true << QVector<bool>{ true, true } << false;
}

// Events are processed after each switch, so only what a switch itself re-highlights shows.
void tst_HunspellHighlighter::switchingRehighlights()
{
    QFETCH(bool, firstPassBefore);
    QFETCH(QVector<bool>, switches);
    QFETCH(bool, coloured);
    QTextDocument doc(QStringLiteral("Hauss"));
    HunspellHighlighter highlighter(&doc);
    // Lets the first pass go by while the highlighter is still off.
    if (firstPassBefore)
        processPendingEvents();
    for (bool on : switches) {
        highlighter.setEnabled(on);
        processPendingEvents();
    }
    QCOMPARE(highlighter.enabled(), switches.constLast());
    QCOMPARE(SpellcheckDocument::colouredWords(doc), coloured ? QStringList{ "0:Hauss" } : QStringList{});
}

// A highlighter made before its dictionaries have loaded marks nothing and colours the whole
// document once they have.
void tst_HunspellHighlighter::coloursOnceLoaded()
{
    // An instance of its own, since the shared dictionaries are loaded already. The test does not
    // call load() before the wait, so the loading has to start without it.
    SpellcheckDictionaries dictionaries(SpellcheckDocument::dictionaryFolder());
    QTextDocument doc(QStringLiteral("Hauss\nhouse teh"));
    HunspellHighlighter highlighter(&doc, &dictionaries);
    highlighter.setEnabled(true);
    // Loading reports on this thread, so nothing can have arrived yet.
    highlighter.rehighlight();
    QVERIFY(!dictionaries.isLoaded());
    QVERIFY(highlighter.isWordOk(QStringLiteral("Hauss")));
    QCOMPARE(highlighter.suggestions(QStringLiteral("Hauss"), 5), QJsonArray());
    QCOMPARE(SpellcheckDocument::colouredWords(doc), QStringList{});

    // Made this late without missing the signal, because no events have been processed on this
    // thread so far.
    QSignalSpy loaded(&dictionaries, &SpellcheckDictionaries::loaded);
    QVERIFY(loaded.wait(60000));
    // No events are processed after the wait, so the colouring must come along with the loaded
    // signal.
    QCOMPARE(SpellcheckDocument::colouredWords(doc), (QStringList{ "0:Hauss", "12:teh" }));
    QVERIFY(!highlighter.isWordOk(QStringLiteral("Hauss")));
    // Loading again must not report a second time, so here the wait has to run out.
    dictionaries.load();
    QVERIFY(!loaded.wait(200));
}

void tst_HunspellHighlighter::missingDictionary_data()
{
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QString>("missingFile");
    QTest::addColumn<QString>("remainingLabel");
    // The two rows differ in language and in kind of file; the label is that of the language still
    // usable.
    QTest::newRow("German affix file") << "de" << "index.aff" << "EN";
    QTest::newRow("English word file") << "en" << "index.dic" << "DE";
}

void tst_HunspellHighlighter::missingDictionary()
{
    QFETCH(QString, missing);
    QFETCH(QString, missingFile);
    QFETCH(QString, remainingLabel);
    QTemporaryDir folder;
    for (const QString& language : { QStringLiteral("de"), QStringLiteral("en") }) {
        QVERIFY(QDir(folder.path()).mkpath(language));
        for (const QString& file : { QStringLiteral("index.aff"), QStringLiteral("index.dic") }) {
            // The other file of the same language is still linked, so the dictionary is there by
            // half.
            if (language == missing && file == missingFile)
                continue;
            QVERIFY(QFile::link(SpellcheckDocument::dictionaryFolder() + '/' + language + '/' + file,
                                folder.filePath(language + '/' + file)));
        }
    }
    const QString path = folder.filePath(missing + '/' + missingFile);
    // Has to be set before the loading starts. It also demands the warning: the test fails if this
    // exact text, path included, does not appear.
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("Spell checking: dictionary file %1 is missing or unreadable").arg(path)));

    SpellcheckDictionaries dictionaries(folder.path());
    QTextDocument doc(QStringLiteral("Hauss house"));
    HunspellHighlighter highlighter(&doc, &dictionaries);
    highlighter.setEnabled(true);
    QSignalSpy loaded(&dictionaries, &SpellcheckDictionaries::loaded);
    // loaded is emitted even when a dictionary could not be read; isComplete() tells the
    // difference.
    QVERIFY(loaded.wait(60000));
    QVERIFY(!dictionaries.isComplete());
    // A word is unknown only if both languages reject it. With one of them missing that cannot be
    // established, so nothing is marked, although the remaining one does not know "Hauss".
    QCOMPARE(SpellcheckDocument::colouredWords(doc), QStringList{});
    QVERIFY(highlighter.isWordOk(QStringLiteral("Hauss")));
    // Suggestions go on with the language that is left, up to its own limit of 2.
    const QJsonArray suggestions = highlighter.suggestions(QStringLiteral("Hauss"), 2);
    QCOMPARE(suggestions.size(), 2);
    for (const QJsonValue& suggestion : suggestions)
        QCOMPARE(suggestion.toObject().value(QStringLiteral("lang")).toString(), remainingLabel);
}

QTEST_MAIN(tst_HunspellHighlighter)
#include "tst_hunspellhighlighter.moc"
