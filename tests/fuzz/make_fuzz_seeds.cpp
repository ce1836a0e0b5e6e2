// Writes the seed inputs of one fuzz target into a folder: make_fuzz_seeds <target> <folder>.
#include "framefuzzer.h"
#include "fuzztargets.h"

#include <QDir>
#include <QFile>

#include <cstdio>

// Returns 0 once all seeds are written, 1 if a file fails and 2 for a wrong argument count or an
// unknown target. The folder must already exist, as opening a file does not create it.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <target> <corpus folder>\n", argv[0]);
        return 2;
    }
    FrameFuzzer::initialize();
    const QString name = QString::fromLocal8Bit(argv[1]);
    const QDir folder(QString::fromLocal8Bit(argv[2]));
    for (const FuzzTarget& target : fuzzTargets()) {
        if (target.name != name)
            continue;
        const QList<QByteArray> seeds = target.seeds();
        for (int i = 0; i < seeds.size(); ++i) {
            QFile file(folder.filePath(QStringLiteral("seed-%1").arg(i)));
            // A short write counts as a failure too. Seeds written before it stay in the folder.
            if (!file.open(QIODevice::WriteOnly) || file.write(seeds.at(i)) != seeds.at(i).size()) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
                return 1;
            }
        }
        return 0;
    }
    std::fprintf(stderr, "unknown target %s\n", argv[1]);
    return 2;
}
