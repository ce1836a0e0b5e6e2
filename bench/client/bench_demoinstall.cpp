#include "benchmain.h"

#include "session/demoarchive.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

// The demo archive unpacked: a ~50 MB ZIP archive (a 20 MB database and 2,000 files of 1 KiB to
// 1 MiB, sizes spread evenly over the powers of two, text that deflates about as a database and
// documents do), made once by Debian's zip. Ours: a process of this program reading the archive
// into memory, as the session holds it, and DemoArchive::install into an empty folder; beside it
// "unzip -q -o" of the same archive into an empty folder on the same disk. Both are timed as a
// whole process (start, read, write) and report their peak resident memory (wait4's ru_maxrss).

namespace
{

constexpr int Files = 2000;
constexpr qint64 DatabaseBytes = 20 * 1024 * 1024;
constexpr const char* ChildFlag = "--install-child";

// Lines a file is made of: a small set, so deflate finds repeats within its window, as in
// database pages and documents.
QList<QByteArray> textLines()
{
    QList<QByteArray> lines;
    quint32 seed = 4711;
    for (int i = 0; i < 260; ++i) {
        QByteArray line;
        const int length = 30 + int(i % 70);
        for (int c = 0; c < length; ++c) {
            seed = seed * 1664525u + 1013904223u;
            line += char('a' + (seed >> 12) % 26);
            if ((seed >> 20) % 7 == 0)
                line += ' ';
        }
        lines << line + '\n';
    }
    return lines;
}

QByteArray content(qint64 size, quint32 seed)
{
    static const QList<QByteArray> lines = textLines();
    QByteArray data;
    data.reserve(int(size));
    while (data.size() < size) {
        seed = seed * 1664525u + 1013904223u;
        data += lines.at(int((seed >> 8) % quint32(lines.size())));
    }
    data.truncate(int(size));
    return data;
}

struct Fixture
{
    QTemporaryDir dir;
    QString archive;
    qint64 archiveBytes = 0;
    qint64 unpackedBytes = 0;
    bool ok = false;

    Fixture()
    {
        const QString source = dir.filePath(QStringLiteral("src"));
        QDir().mkpath(source + QStringLiteral("/files"));
        auto write = [this](const QString& path, const QByteArray& data) {
            QFile file(path);
            unpackedBytes += data.size();
            return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
        };
        ok = write(source + QStringLiteral("/orvo.db3"), content(DatabaseBytes, 1));
        for (int i = 0; i < Files && ok; ++i) {
            // 1 KiB * 2^(10 * i / Files): from 1 KiB up to 1 MiB.
            const qint64 size = qint64(1024.0 * std::pow(2.0, 10.0 * i / (Files - 1)));
            const QString folder = source + QStringLiteral("/files/%1").arg(i % 40);
            QDir().mkpath(folder);
            ok = write(folder + QStringLiteral("/file%1.dat").arg(i), content(size, quint32(i + 7)));
        }
        archive = dir.filePath(QStringLiteral("demo.zip"));
        QProcess zip;
        zip.setWorkingDirectory(source);
        zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-r"), archive, QStringLiteral(".")});
        ok = ok && zip.waitForFinished(600000) && zip.exitCode() == 0;
        archiveBytes = QFile(archive).size();
        QDir(source).removeRecursively();
    }

    QString target() const { return dir.filePath(QStringLiteral("target")); }
};

// Bytes of all files below dir, so that a side that skipped entries cannot look fast.
qint64 bytesBelow(const QString& dir)
{
    qint64 total = 0;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

// Runs the program with its arguments and waits for it; false when it failed. Wall-clock
// seconds and the child's peak resident memory in MiB.
bool runMeasured(const std::vector<std::string>& command, double* seconds, double* peakMiB)
{
    std::vector<char*> argv;
    for (const std::string& part : command)
        argv.push_back(const_cast<char*>(part.c_str()));
    argv.push_back(nullptr);
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return false;
    *seconds = timer.nsecsElapsed() / 1e9;
    *peakMiB = usage.ru_maxrss / 1024.0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void runSide(benchmark::State& state, const std::vector<std::string>& command)
{
    Fixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError("the archive could not be made");
        return;
    }
    double peak = 0;
    for (auto _ : state) {
        QDir(f.target()).removeRecursively();
        double seconds = 0;
        if (!runMeasured(command, &seconds, &peak)) {
            state.SkipWithError("the unpacking failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
    if (bytesBelow(f.target()) != f.unpackedBytes) {
        state.SkipWithError("the unpacked files differ in size from the archived ones");
        return;
    }
    state.SetBytesProcessed(state.iterations() * f.unpackedBytes);
    state.counters["peakMiB"] = peak;
    state.counters["archiveMiB"] = f.archiveBytes / (1024.0 * 1024.0);
    state.counters["unpackedMiB"] = f.unpackedBytes / (1024.0 * 1024.0);
}

} // namespace

static void BM_Unpack_Unzip(benchmark::State& state)
{
    runSide(state, {"unzip", "-q", "-o", fixture().archive.toStdString(), "-d", fixture().target().toStdString()});
}
BENCHMARK(BM_Unpack_Unzip)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

static void BM_Unpack_Ours(benchmark::State& state)
{
    runSide(state, {QCoreApplication::applicationFilePath().toStdString(), ChildFlag,
                    fixture().archive.toStdString(), fixture().target().toStdString()});
}
BENCHMARK(BM_Unpack_Ours)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

namespace
{

void printSummary(const BenchSummary& summary)
{
    using Measure = BenchSummary::Measure;
    const BenchSummary::Figures* unzip = summary.find("BM_Unpack_Unzip");
    const BenchSummary::Figures* ours = summary.find("BM_Unpack_Ours");
    if (!unzip || !ours)
        return;
    std::printf("\nArchive %.1f MiB, unpacked %.1f MiB; milliseconds, unzip first, so that the ratio is how many "
                "times faster ours is:\n",
                ours->counter("archiveMiB"), ours->counter("unpackedMiB"));
    summary.printPair("archive unpacked", {"unzip -q -o", "BM_Unpack_Unzip"}, {"installDemo", "BM_Unpack_Ours"},
                      Measure::Milliseconds);
    std::printf("  peak resident memory: unzip %.1f MiB, ours %.1f MiB (the archive held once included)\n",
                unzip->counter("peakMiB"), ours->counter("peakMiB"));
}

// The measured side: what the session's pool task does with a cached archive.
int installChild(const char* archivePath, const char* target)
{
    QFile file(QString::fromLocal8Bit(archivePath));
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray archive = file.readAll();
    file.close();
    return DemoArchive::install(archive, QString::fromLocal8Bit(target)) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], ChildFlag) == 0)
        return installChild(argv[2], argv[3]);
    QCoreApplication app(argc, argv);
    quietQtLog();
    return runBenchmarks(argc, argv, printSummary);
}
