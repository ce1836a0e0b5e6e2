/*
 * Runs the fuzz targets as an ordinary test, without a fuzzer. replay_data() adds one row per seed
 * and per saved file, and replay() hands the row's bytes to the target's run function.
 */
#include "framefuzzer.h"
#include "fuzztargets.h"

#include <QDir>
#include <QFile>
#include <QTest>

// Replays every fuzz target's seeds and every saved input that once crashed or hung a parser.
class TestFuzzRegressions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void replay_data();
    void replay();
};

void TestFuzzRegressions::replay_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<QByteArray>("input");

    const QList<FuzzTarget> targets = fuzzTargets();
    for (int t = 0; t < targets.size(); ++t) {
        const QList<QByteArray> seeds = targets.at(t).seeds();
        // The row stores the target's index, which replay() looks up in a new list, so
        // fuzzTargets() must keep the same order between calls.
        for (int i = 0; i < seeds.size(); ++i)
            QTest::addRow("%s seed %d", qPrintable(targets.at(t).name), i) << t << seeds.at(i);

        const QDir folder(QStringLiteral(FUZZ_REGRESSIONS_DIR "/") + targets.at(t).name);
        const QStringList names = folder.entryList(QDir::Files, QDir::Name);
        // An empty or absent folder is a failure, so a wrong path cannot pass unnoticed.
        QVERIFY2(!names.isEmpty(), qPrintable(folder.path()));
        for (const QString& name : names) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QTest::addRow("%s %s", qPrintable(targets.at(t).name), qPrintable(name)) << t << file.readAll();
        }
    }
}

void TestFuzzRegressions::replay()
{
    QFETCH(int, target);
    QFETCH(QByteArray, input);
    // Nothing is compared: the row passes if the call returns.
    fuzzTargets().at(target).run(reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size()));
}

int main(int argc, char** argv)
{
    FrameFuzzer::initialize();
    TestFuzzRegressions test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fuzzregressions.moc"
