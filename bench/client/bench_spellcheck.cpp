#include "benchmain.h"
#include "benchlog.h"

#include "spellcheck/hunspellhighlighter.h"
#include "spellcheck/spellcheckdictionaries.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <benchmark/benchmark.h>

#include <cstdio>

// Spell checking a 10,000-word German and English text: our highlighter colouring the whole
// document with loaded dictionaries, beside the hunspell command listing the unknown words of the
// same text with both dictionaries ("hunspell -l -d de,en"), its start-up (an empty input, timed
// in the same iteration) taken off. Then our dictionary load on a pool thread beside the
// command's start-up on empty input, which loads the same two dictionaries. All wall-clock time;
// both sides read the dictionaries the build copied beside the program.

namespace
{

constexpr int Words = 10000;
constexpr int WordsPerLine = 12;
constexpr int CommandTimeoutMs = 120000;

// Ordinary words of both languages, a few with punctuation, and some misspelt ones.
const char* const Vocabulary[] = {
    "Haus", "und", "die", "Straße", "Projekt", "Aufgabe", "Rechnung", "Kunde", "schnell", "größer", "über",
    "Verantwortung", "Zeiterfassung", "Besprechung,", "morgen.", "(Angebot)", "the", "house", "project", "invoice",
    "customer", "meeting", "tomorrow", "quickly", "responsibility", "schedule,", "(draft)", "review.", "2026",
    "Hauss", "Rechnnung", "Kundde", "teh", "recieve", "scheduel", "Fahrad", "Besprechnug", "houze",
};
constexpr int VocabularySize = int(sizeof Vocabulary / sizeof *Vocabulary);

QString dictionaryFolder()
{
    return QStringLiteral(VELTRANE_DICTIONARY_DIR);
}

// The same text every run: words drawn by a fixed linear congruential sequence.
const QString& benchText()
{
    static const QString text = [] {
        QString result;
        quint32 seed = 12345;
        for (int i = 0; i < Words; ++i) {
            seed = seed * 1664525u + 1013904223u;
            result += QString::fromUtf8(Vocabulary[(seed >> 8) % VocabularySize]);
            result += (i + 1) % WordsPerLine == 0 ? QLatin1Char('\n') : QLatin1Char(' ');
        }
        return result;
    }();
    return text;
}

SpellcheckDictionaries* loadedDictionaries()
{
    SpellcheckDictionaries::setDefaultFolder(dictionaryFolder());
    SpellcheckDictionaries* shared = SpellcheckDictionaries::shared();
    if (!shared->isLoaded()) {
        QEventLoop loop;
        QObject::connect(shared, &SpellcheckDictionaries::loaded, &loop, &QEventLoop::quit);
        shared->load();
        loop.exec();
    }
    return shared;
}

int colouredRanges(const QTextDocument& doc)
{
    int count = 0;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (const QTextLayout::FormatRange& range : block.layout()->formats())
            count += range.format.foreground().color() == HunspellHighlighter::unknownWordColor();
    }
    return count;
}

// Seconds of one "hunspell -l" run over input with both dictionaries; the number of words it
// listed in *listed. Negative when it failed.
double timeCommand(const QByteArray& input, int* listed = nullptr)
{
    const QString base = dictionaryFolder();
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral("hunspell"),
                  { QStringLiteral("-l"), QStringLiteral("-d"), base + QStringLiteral("/de/index,") + base + QStringLiteral("/en/index") });
    if (!process.waitForStarted())
        return -1;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(CommandTimeoutMs) || process.exitCode() != 0)
        return -1;
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (listed)
        *listed = process.readAllStandardOutput().count('\n');
    return seconds;
}

} // namespace

static void BM_Highlight_Ours(benchmark::State& state)
{
    if (!loadedDictionaries()->isComplete()) {
        state.SkipWithError("dictionaries missing");
        return;
    }
    QTextDocument doc(benchText());
    HunspellHighlighter highlighter(&doc);
    highlighter.setEnabled(true);
    for (auto _ : state)
        highlighter.rehighlight();
    state.SetItemsProcessed(state.iterations() * Words);
    state.counters["marked"] = colouredRanges(doc);
}
BENCHMARK(BM_Highlight_Ours)->Unit(benchmark::kMillisecond);

static void BM_Check_Command(benchmark::State& state)
{
    const QByteArray input = benchText().toUtf8();
    int listed = 0;
    for (auto _ : state) {
        const double startup = timeCommand(QByteArray());
        const double whole = timeCommand(input, &listed);
        if (startup < 0 || whole < 0) {
            state.SkipWithError("the hunspell command failed");
            return;
        }
        state.SetIterationTime(qMax(whole - startup, 1e-6));
    }
    state.SetItemsProcessed(state.iterations() * Words);
    state.counters["marked"] = listed;
}
BENCHMARK(BM_Check_Command)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

static void BM_Load_Ours(benchmark::State& state)
{
    for (auto _ : state) {
        SpellcheckDictionaries dictionaries(dictionaryFolder());
        QEventLoop loop;
        QObject::connect(&dictionaries, &SpellcheckDictionaries::loaded, &loop, &QEventLoop::quit);
        QElapsedTimer timer;
        timer.start();
        dictionaries.load();
        loop.exec();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        if (!dictionaries.isComplete()) {
            state.SkipWithError("dictionaries missing");
            return;
        }
    }
}
BENCHMARK(BM_Load_Ours)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

static void BM_Startup_Command(benchmark::State& state)
{
    for (auto _ : state) {
        const double seconds = timeCommand(QByteArray());
        if (seconds < 0) {
            state.SkipWithError("the hunspell command failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_Startup_Command)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

namespace
{

void printSummary(const BenchSummary& summary)
{
    using Measure = BenchSummary::Measure;
    std::printf("\nMilliseconds; the command first, so that the ratio is how many times faster ours is:\n");
    summary.printPair("10,000 words checked", { "hunspell -l", "BM_Check_Command" }, { "ours", "BM_Highlight_Ours" },
                      Measure::Milliseconds);
    summary.printPair("both dictionaries loaded", { "hunspell start", "BM_Startup_Command" }, { "ours", "BM_Load_Ours" },
                      Measure::Milliseconds);
    const BenchSummary::Figures* ours = summary.find("BM_Highlight_Ours");
    const BenchSummary::Figures* command = summary.find("BM_Check_Command");
    if (ours && command)
        std::printf("  unknown words marked: ours %d, hunspell -l %d\n", int(ours->counter("marked")),
                    int(command->counter("marked")));
}

} // namespace

int main(int argc, char** argv)
{
    // A text document lays itself out with fonts, which need a GUI application; no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    quietQtLog();
    return runBenchmarks(argc, argv, printSummary);
}
