// Time from program start to listening: the program in server-only mode on a fresh account
// (template copy, administrator, schema check, local sockets), and again on the account it
// left behind. Each run gets its own home, data, config and socket folders; the program is
// stopped with SIGTERM after it listened. Prints the median and the range of each series.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Runs = 7;
constexpr int TimeoutMs = 60000;
const QString AccountId = QStringLiteral("benchacct");

// Milliseconds until the program printed its listening line; -1 when it did not within the
// time-out. The program is stopped either way.
double timeToListening(const QString& root)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), root);
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
    env.insert(QStringLiteral("TMPDIR"), root);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("DISPLAY"));

    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    timer.start();
    program.start(QStringLiteral(VELTRANE_BINARY),
                  {QStringLiteral("-serveronly"), QStringLiteral("-accountId"), AccountId});
    QByteArray output;
    double elapsed = -1;
    while (timer.elapsed() < TimeoutMs && program.state() != QProcess::NotRunning) {
        program.waitForReadyRead(100);
        output += program.readAll();
        if (output.contains("Veltrane server listening")) {
            elapsed = timer.nsecsElapsed() / 1e6;
            break;
        }
    }
    program.terminate();
    if (!program.waitForFinished(10000)) {
        program.kill();
        program.waitForFinished(5000);
    }
    if (elapsed < 0)
        std::fprintf(stderr, "no listening line; output:\n%s\n", output.constData());
    return elapsed;
}

void report(const char* name, std::vector<double> times)
{
    if (times.empty() || std::find(times.begin(), times.end(), -1.0) != times.end()) {
        std::printf("%-32s failed\n", name);
        return;
    }
    std::sort(times.begin(), times.end());
    std::printf("%-32s median %8.1f ms   min %8.1f ms   max %8.1f ms   (%zu runs)\n", name,
                times[times.size() / 2], times.front(), times.back(), times.size());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::vector<double> fresh;
    std::vector<double> existing;
    for (int i = 0; i < Runs; ++i) {
        QTemporaryDir root;
        if (!root.isValid())
            return 1;
        fresh.push_back(timeToListening(root.path()));
        existing.push_back(timeToListening(root.path()));
    }
    report("start to listening, fresh", fresh);
    report("start to listening, existing", existing);
    return 0;
}
