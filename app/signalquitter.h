#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into an orderly end of the event loop: the signal handler only
// writes one byte into a pipe; the pipe's notifier, on the main thread, quits the application,
// so everything after the loop (stopping the server, saving its configuration) still runs.
//
// One object at a time per process, made on the main thread after the application object; it
// restores the previous handlers when it goes.
class SignalQuitter : public QObject
{
    Q_OBJECT

public:
    explicit SignalQuitter(QObject* parent = nullptr);
    ~SignalQuitter() override;

    // False when the pipe or a handler could not be installed (then signals keep their effect).
    bool isActive() const { return m_active; }

Q_SIGNALS:
    // Emitted on the main thread before the application is asked to quit.
    void signalled(int signalNumber);

private:
    void onReadable();

    QSocketNotifier* m_notifier = nullptr;
    bool m_active = false;
    bool m_termInstalled = false;
    bool m_intInstalled = false;
};
