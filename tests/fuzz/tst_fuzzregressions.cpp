#include "framefuzzer.h"

#include <QDir>
#include <QFile>
#include <QTest>

// Replays the fuzzer's seeds and every saved input that once crashed or hung the protocol code.
class TestFuzzRegressions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void replay_data();
    void replay();
};

void TestFuzzRegressions::replay_data()
{
    QTest::addColumn<QByteArray>("input");

    const QList<QByteArray> seeds = FrameFuzzer::seedInputs();
    for (int i = 0; i < seeds.size(); ++i)
        QTest::addRow("seed %d", i) << seeds.at(i);

    const QDir folder(QStringLiteral(FUZZ_REGRESSIONS_DIR));
    const QStringList names = folder.entryList(QDir::Files, QDir::Name);
    QVERIFY(!names.isEmpty());
    for (const QString& name : names) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QTest::newRow(qPrintable(name)) << file.readAll();
    }
}

void TestFuzzRegressions::replay()
{
    QFETCH(QByteArray, input);
    FrameFuzzer::run(reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size()));
}

int main(int argc, char** argv)
{
    FrameFuzzer::initialize();
    TestFuzzRegressions test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fuzzregressions.moc"
