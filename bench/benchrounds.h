#pragma once

// The figures of a benchmark that runs its own rounds (no benchmark library): how many rounds,
// and their median in milliseconds.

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
