#pragma once

#include "pushprotocol.h"

#include <QEvent>
#include <QPointer>

namespace AppServer {

// Carries one push into another session's thread (posted to the session object). Holds its
// own copy of the payload, so the published protocol may be deleted as soon as this is made.
class InternalPushEvent : public QEvent
{
public:
    static constexpr QEvent::Type PushEventType = QEvent::User; // 1000

    // Copies push's expected length and payload into a new PushProtocol without parent (an
    // empty one for a null push).
    explicit InternalPushEvent(PushProtocol* push);
    ~InternalPushEvent() override;

    // The copy; owned by this event and deleted with it, unless a receiver made it the child
    // of another object (a PushEvent) that deleted it first.
    PushProtocol* pushData() const { return m_push.data(); }

private:
    Q_DISABLE_COPY(InternalPushEvent)

    QPointer<PushProtocol> m_push;
};

} // namespace AppServer
