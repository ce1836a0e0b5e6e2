#pragma once

#include <QObject>

class AsyncResult;

// Ready-made asynchronous results for QML ("orvoAsync"): an open one that a script finishes
// itself, and a delay that finishes on its own. Like every AsyncResult they delete themselves
// after finished() has been delivered, so the engine never owns them.
//
// GUI thread only.
class AsyncSemantics : public QObject
{
    Q_OBJECT

public:
    AsyncSemantics();

    static AsyncSemantics* instance();

    // Unfinished, without parent; the script finishes it.
    Q_INVOKABLE AsyncResult* makeAsyncResult();
    // Finishes successfully after msec milliseconds, never inside this call (also for 0).
    Q_INVOKABLE AsyncResult* makeDelay(int msec);
};
