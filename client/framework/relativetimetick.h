#pragma once

#include <QObject>
#include <QTimer>

// What moves texts relative to now ("Jetzt", "vor 5 Minuten", "Heute, 14:05") on while a page
// shows them: `tick` changes every 30 seconds and at once whenever the program's clock
// (LocalClock) is set, and a binding that reads it computes its text anew. Published to QML as
// "relativeTimeTick", one per engine:
//
//     text: { relativeTimeTick.tick; return nativeUtils.prettyPrintTimestamp(message.timestamp) }
//
// GUI thread only; the clock may be set from any thread.
class RelativeTimeTick : public QObject
{
    Q_OBJECT
    /// Counts the renewals; its value means nothing, its change means "compute again".
    Q_PROPERTY(int tick READ tick NOTIFY tickChanged FINAL)

public:
    static constexpr int IntervalMs = 30000;

    explicit RelativeTimeTick(QObject* parent = nullptr);
    ~RelativeTimeTick() override;

    int tick() const { return m_tick; }

Q_SIGNALS:
    void tickChanged();

private:
    void renew();

    QTimer m_timer;
    int m_tick = 0;
    int m_clockListener = 0;
};
