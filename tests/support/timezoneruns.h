#pragma once

// Runs one QtTest object once per time zone, for layouts and texts that must not depend on the zone the
// machine runs in. Each run sets TZ (read again by the C library and by Qt's system zone) and the German
// default locale; the object's fixtures must build what depends on the zone inside the run. Header-only.

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QLocale>
#include <QTest>

#include <ctime>

inline const QList<QByteArray>& calendarTestZones()
{
    // East of UTC with a quarter hour, Central Europe with summer time, west of UTC with a half hour and
    // summer time.
    static const QList<QByteArray> zones { "Europe/Berlin", "Asia/Kathmandu", "America/St_Johns" };
    return zones;
}

// Exit code: the number of failed runs.
inline int runInTimeZones(QObject& test, int argc, char** argv, const QList<QByteArray>& zones = calendarTestZones())
{
    const QByteArray before = qgetenv("TZ");
    int failures = 0;
    for (const QByteArray& zone : zones) {
        qputenv("TZ", zone);
        tzset();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        qInfo("Time zone %s", zone.constData());
        failures += QTest::qExec(&test, argc, argv) != 0 ? 1 : 0;
    }
    qputenv("TZ", before);
    tzset();
    return failures;
}
