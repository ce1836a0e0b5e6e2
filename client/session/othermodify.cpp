#include "othermodify.h"

#include "foundation/datetimeutils.h"
#include "foundation/localclock.h"
#include "session/userlistdataitem.h"

#include <QTimerEvent>

OtherModify::OtherModify(QObject* parent)
    : SessionObject(parent)
    , m_user(new UserListDataItem(this))
    , m_clock([] { return LocalClock::now(); })
{
}

QString OtherModify::sinceText() const
{
    return prettyPrintTimestamp(m_time, m_clock());
}

void OtherModify::setClock(const Clock& clock)
{
    m_clock = clock ? clock : Clock([] { return LocalClock::now(); });
}

void OtherModify::start(const QString& userGuid)
{
    m_user->setUserGuid(userGuid);
    m_time = m_clock();
    if (!m_timerId) {
        m_timerId = startTimer(m_tickIntervalMs, Qt::CoarseTimer);
        Q_EMIT activeChanged();
    }
    // At once, not at the next tick: a notice must not show the time of an earlier change (or
    // none) for up to a tick after a new one.
    Q_EMIT sinceTextChanged();
}

void OtherModify::stop()
{
    if (!m_timerId)
        return;
    killTimer(m_timerId);
    m_timerId = 0;
    Q_EMIT activeChanged();
}

void OtherModify::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timerId)
        Q_EMIT sinceTextChanged();
    else
        SessionObject::timerEvent(event);
}
