/*
 * Rebuilds the push for the event from its expected length and payload.
 */
#include "internalpushevent.h"

namespace AppServer {

InternalPushEvent::InternalPushEvent(PushProtocol* push)
    : QEvent(PushEventType)
    , m_push(new PushProtocol(push ? push->length() : 0))
{
    if (!push)
        return;
    const QByteArray payload = push->data();
    const char* cursor = payload.constData();
    m_push->addData(payload, cursor);
}

InternalPushEvent::~InternalPushEvent()
{
    // Null once another parent has deleted the copy, so nothing is deleted twice.
    delete m_push.data();
}

} // namespace AppServer
