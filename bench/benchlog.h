#pragma once

#include <QCoreApplication>

#include <cstdio>

// Keeps Qt's debug and info lines out of a benchmark's figures: sessions, connections and the
// database layer log at those levels on every request. Warnings and worse still reach stderr.
inline void quietQtLog()
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
}

// The application object of a benchmark's main(), with quietQtLog() in force.
class BenchApplication : public QCoreApplication
{
public:
    BenchApplication(int& argc, char** argv)
        : QCoreApplication(argc, argv)
    {
        quietQtLog();
    }
};
