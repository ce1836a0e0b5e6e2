#pragma once

// The figures of a benchmark that runs its own rounds (no benchmark library): how many rounds,
// their median in milliseconds, and the longest GUI-thread event of each round.

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <vector>

// The rounds the first argument asks for (at least one), else fallback.
inline int roundsFromArguments(int argc, char** argv, int fallback)
{
    return argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : fallback;
}

inline double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

inline qint64 median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values.at(values.size() / 2);
}

// The longest GUI-thread event of each measured round, as a BenchTimingApplication reports it
// (reset before the round, read after): their median, and the longest of all with what it was.
class BenchRoundLongest
{
public:
    void add(qint64 ns, const QString& what)
    {
        m_rounds.push_back(ns);
        if (ns > m_worstNs) {
            m_worstNs = ns;
            m_worstWhat = what;
        }
    }
    qint64 medianNs() const { return median(m_rounds); }
    qint64 worstNs() const { return m_worstNs; }
    QString worstWhat() const { return m_worstWhat; }

private:
    std::vector<qint64> m_rounds;
    qint64 m_worstNs = 0;
    QString m_worstWhat;
};
