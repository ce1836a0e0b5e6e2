#pragma once

#include <QBasicTimer>
#include <QObject>

// The one-second tick that every running clock of the client follows (the clock texts of the
// time efforts): one timer for all of them, so that clocks shown side by side (the top bar's and
// an active task's) turn in the same pass of the event loop, and the window draws once a second
// instead of once for each clock whose list happened to arrive at another moment. It runs while
// at least one clock holds it.
//
// GUI thread only; one object per process.
class ClockTick : public QObject
{
    Q_OBJECT

public:
    static constexpr int IntervalMs = 1000;

    static ClockTick* instance();

    // A clock starts following the tick; each hold() ends with one release().
    void hold();
    void release();
    bool isRunning() const { return m_timer.isActive(); }

Q_SIGNALS:
    void tick();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    ClockTick() = default;

    QBasicTimer m_timer;
    int m_holds = 0;
};
