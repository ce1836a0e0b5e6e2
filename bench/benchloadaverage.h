#pragma once

#include <QFile>
#include <QString>

// The machine's load average over 1, 5 and 15 minutes as /proc/loadavg gives it, for the summary
// of a benchmark whose figures depend on what else ran; "unknown" where the file is missing.
inline QString benchLoadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readLine()).section(QLatin1Char(' '), 0, 2);
}
