/*
 * Maps push ids to shared authenticators under one mutex; entries are not replaced or removed
 * before the destructor, so returned pointers stay usable after unlocking.
 */
#include "pushauthregistry.h"

#include "pushauthenticator.h"

namespace AppServer {

PushAuthRegistry* PushAuthRegistry::instance()
{
    static PushAuthRegistry registry;
    return &registry;
}

PushAuthRegistry::~PushAuthRegistry()
{
    qDeleteAll(m_authenticators);
}

PushAuthenticator* PushAuthRegistry::authenticatorForEvent(const QString& pushId) const
{
    static PushAuthenticator defaultAuthenticator;
    QMutexLocker locker(&m_lock);
    return m_authenticators.value(pushId, &defaultAuthenticator);
}

void PushAuthRegistry::registerAuthenticator(const QString& pushId,
                                             const std::function<PushAuthenticator*()>& create)
{
    // The factory runs with this lock held, so it must not call back into the registry: m_lock is
    // not recursive.
    QMutexLocker locker(&m_lock);
    if (m_authenticators.contains(pushId) || !create)
        return;
    if (PushAuthenticator* authenticator = create())
        m_authenticators.insert(pushId, authenticator);
}

} // namespace AppServer
