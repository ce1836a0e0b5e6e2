#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class AsyncResult;
class BusyObject;

// How a list follows the server's pushes: a reload asked for goes out at once, so the change that
// asked shows as soon as the server has answered; reloads asked for while one is on its way make
// one more once it has been answered, however many there were, so a burst of pushes costs two
// requests at most. The reload hands back its request's result (finished once answered or
// failed); a null result, or one finished at once, counts as answered.
//
// A given busy object stays busy while a reload waits for the one on its way, so the list does
// not look settled between the two.
//
// Lives on its parent's thread (the GUI thread in the client) and is used there only.
class ReloadCoalescer : public QObject
{
    Q_OBJECT

public:
    using Reload = std::function<AsyncResult*()>;

    // busy may be null.
    ReloadCoalescer(Reload reload, BusyObject* busy, QObject* parent);

    void request();
    // Whether a reload is on its way.
    bool isRunning() const { return m_running != nullptr; }

private:
    void start();
    // The reload of that result was answered, or its result went without an answer.
    void finish(const AsyncResult* result);

    Reload m_reload;
    QPointer<BusyObject> m_busy;
    // Compared only: the result may be gone.
    const AsyncResult* m_running = nullptr;
    // Stands for the reload that waits, on the busy object.
    QPointer<QObject> m_waiting;
};
