#pragma once

#include "session/sessionobject.h"

#include <QDateTime>
#include <QString>

#include <functional>

class QTimerEvent;
class UserListDataItem;

// That another user changed the object an editor shows, and when: a page shows its notice
// ("<full name> · <sinceText>") while active. Active from start() to stop(); while active a
// coarse timer makes the relative text follow the clock.
//
// GUI thread only. The session reaches `user` through the session-passing of SessionObject.
class OtherModify : public SessionObject
{
    Q_OBJECT
    /// The object itself, for delegates.
    Q_PROPERTY(OtherModify* object READ object CONSTANT FINAL)
    /// The user who made the last change; the same item for the object's life.
    Q_PROPERTY(UserListDataItem* user READ user CONSTANT FINAL)
    /// True from start() to stop().
    Q_PROPERTY(bool active READ active NOTIFY activeChanged FINAL)
    /// German relative time of the last change ("Jetzt", "vor 2 Minuten", ...); empty before
    /// the first start().
    Q_PROPERTY(QString sinceText READ sinceText NOTIFY sinceTextChanged FINAL)

public:
    using Clock = std::function<QDateTime()>;

    // How often the relative text is renewed while active.
    static constexpr int TickIntervalMs = 30000;

    explicit OtherModify(QObject* parent = nullptr);

    OtherModify* object() { return this; }
    UserListDataItem* user() const { return m_user; }
    bool active() const { return m_timerId != 0; }
    QString sinceText() const;
    // Of the last start(); null before it.
    QDateTime time() const { return m_time; }

    // Tests: the current date and time (QDateTime::currentDateTime unless set), and the tick
    // interval (TickIntervalMs unless set; an active timer keeps its interval until restarted).
    void setClock(const Clock& clock);
    void setTickInterval(int ms) { m_tickIntervalMs = ms; }

public Q_SLOTS:
    // Names the user and takes the current time. Starts the timer when it does not run.
    void start(const QString& userGuid);
    // Stops the timer; user and time stay.
    void stop();

Q_SIGNALS:
    void activeChanged();
    void sinceTextChanged();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    UserListDataItem* m_user = nullptr;
    QDateTime m_time;
    int m_timerId = 0;
    int m_tickIntervalMs = TickIntervalMs;
    Clock m_clock;
};
