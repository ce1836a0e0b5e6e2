#pragma once

#include <QElapsedTimer>
#include <QObject>

// A stopwatch for QML: how long since start(), 0 while stopped.
class OrvoElapsedTime : public QObject
{
    Q_OBJECT
    /// Whether the stopwatch runs (read when needed; no change signal).
    Q_PROPERTY(bool started READ started)

public:
    explicit OrvoElapsedTime(QObject* parent = nullptr);

    bool started() const { return m_timer.isValid(); }

public Q_SLOTS:
    // Restarts from now when already running.
    void start();
    void stop();
    // Milliseconds since the last start while running, else 0.
    qlonglong elapsedMs() const;

private:
    QElapsedTimer m_timer;
};
