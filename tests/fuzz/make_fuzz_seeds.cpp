// Writes the fuzzer's seed inputs into the folder given as the only argument.
#include "framefuzzer.h"

#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    FrameFuzzer::initialize();
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const QList<QByteArray> seeds = FrameFuzzer::seedInputs();
    for (int i = 0; i < seeds.size(); ++i) {
        QFile file(folder.filePath(QStringLiteral("seed-%1").arg(i)));
        if (!file.open(QIODevice::WriteOnly) || file.write(seeds.at(i)) != seeds.at(i).size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }
    return 0;
}
