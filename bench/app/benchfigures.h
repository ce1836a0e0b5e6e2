#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

// The samples of one series (milliseconds, kilobytes, counts) and how the application
// benchmarks print them: median and 90th percentile, and lines that set two series side by side.
class BenchSeries
{
public:
    // A failed sample (negative) is counted apart; the figures are those of the others.
    void add(double value)
    {
        if (value < 0)
            ++m_failed;
        else
            m_values.push_back(value);
    }

    int count() const { return int(m_values.size()); }
    int failed() const { return m_failed; }

    // Nearest-rank percentile; 0 without samples.
    double percentile(double p) const
    {
        if (m_values.empty())
            return 0.0;
        std::vector<double> sorted = m_values;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t rank = std::size_t(std::ceil(p / 100.0 * double(sorted.size())));
        return sorted[std::min(sorted.size(), std::max<std::size_t>(rank, 1)) - 1];
    }
    double median() const { return percentile(50); }
    double p90() const { return percentile(90); }

private:
    std::vector<double> m_values;
    int m_failed = 0;
};

// "  label   median M  p90 P  (n runs[, f failed])" in unit.
inline void printSeries(const char* label, const BenchSeries& series, const char* unit)
{
    if (series.count() == 0) {
        std::printf("  %-52s not measured (%d failed)\n", label, series.failed());
        return;
    }
    std::printf("  %-52s median %9.1f %s  p90 %9.1f %s  (%d", label, series.median(), unit, series.p90(), unit,
                series.count());
    if (series.failed())
        std::printf(", %d failed", series.failed());
    std::printf(")\n");
}

// "  label   first/second ratio R" of the medians.
inline void printRatio(const char* label, const BenchSeries& first, const BenchSeries& second)
{
    if (first.count() == 0 || second.count() == 0 || second.median() <= 0) {
        std::printf("  %-52s not measured\n", label);
        return;
    }
    std::printf("  %-52s ratio %8.2f\n", label, first.median() / second.median());
}

// A figure of the build beside the same figure of a reference (an earlier build): both medians
// and their ratio; the build's series alone while the reference has none.
inline void printBeside(const char* label, const BenchSeries& reference, const BenchSeries& build, const char* unit)
{
    if (reference.count() == 0 && reference.failed() == 0) {
        printSeries(label, build, unit);
        return;
    }
    std::printf("  %-52s reference %9.1f %s  build %9.1f %s  (p90 %9.1f / %9.1f, %d / %d runs)", label,
                reference.median(), unit, build.median(), unit, reference.p90(), build.p90(), reference.count(),
                build.count());
    if (reference.count() > 0 && reference.median() > 0)
        std::printf("  ratio %5.2f", build.median() / reference.median());
    std::printf("\n");
}

// One field of /proc/<pid>/status as a number ("VmRSS" in kB, "Threads"); -1 when unknown.
inline double benchProcessStatus(qint64 pid, const char* field)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toDouble();
    }
    return -1;
}

// The processor time the process used so far (user and system, all its threads) in ms; -1 when
// unknown.
inline double benchProcessCpuMs(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // The command name in parentheses may hold spaces: the fields counted follow its end.
    const QByteArray stat = file.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    // utime and stime, fields 14 and 15 of the whole line, in clock ticks.
    if (fields.size() < 13)
        return -1;
    const double ticks = fields.at(11).toDouble() + fields.at(12).toDouble();
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}
