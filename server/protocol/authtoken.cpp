#include "authtoken.h"

#include "modulepropmapper.h"
#include "protocolevent.h"
#include "protocolhub.h"

namespace AppServer {

AuthToken::AuthToken(ProtocolEvent* event)
    : QObject(event)
{
    if (const ProtocolHub* hub = event ? event->protocolHub() : nullptr) {
        m_session = hub->session();
        m_sessionObject = hub->m_sessionObject;
    }
}

AuthToken::AuthToken(QObject* parent)
    : QObject(parent)
{
}

AuthToken& AuthToken::operator=(const AuthToken& other)
{
    if (this == &other)
        return *this;
    m_user = other.m_user;
    m_userGuid = other.m_userGuid;
    m_pass = other.m_pass;
    m_moduleName = other.m_moduleName;
    m_functionName = other.m_functionName;
    m_requestGuid = other.m_requestGuid;
    m_eventId = other.m_eventId;
    m_access = other.m_access;
    return *this;
}

Session* AuthToken::session() const
{
    return m_sessionObject ? m_session : nullptr;
}

int AuthToken::moduleId() const
{
    return ModulePropMapper::instance()->idFromName(m_moduleName);
}

// QString compares a null and an empty string as equal, which the cache relies on.
bool AuthToken::matchRequested(const AuthToken& requested) const
{
    // Only a granted token knows its user's guid. Without one, a guid comparison would match
    // any new token that has none either (every token before its verdict), and the refusal of
    // one user would be handed to the next one on the same connection.
    const bool byGuid = !m_userGuid.isEmpty()
        && (requested.m_user == m_userGuid || requested.m_userGuid == m_userGuid);
    if (byGuid || requested.m_user == m_user)
        return m_pass == requested.m_pass;
    return false;
}

void AuthToken::copyAccess(const AuthToken& other)
{
    if (other.m_access == 1) {
        m_user = other.m_user;
        m_userGuid = other.m_userGuid;
        m_access = 1;
    } else {
        m_access = 0;
    }
}

} // namespace AppServer
