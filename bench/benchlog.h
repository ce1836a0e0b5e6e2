#pragma once

#include <QCoreApplication>

#include <cstdio>

// Keeps Qt's debug and info lines out of a benchmark's figures: sessions, connections and the
// database layer log at those levels on every request. Warnings and worse still reach stderr,
// and so do the scene graph's timings when asked for (QT_LOGGING_RULES="qt.scenegraph.time.*=true":
// each frame's polish, sync, render and swap, and the renderer's stages).
inline void quietQtLog()
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        const bool sceneGraphTime = context.category && qstrncmp(context.category, "qt.scenegraph.time", 18) == 0;
        if ((type != QtDebugMsg && type != QtInfoMsg) || sceneGraphTime)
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
