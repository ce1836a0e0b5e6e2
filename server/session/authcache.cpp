#include "authcache.h"

#include "protocol/authtoken.h"

namespace AppServer {

AuthCache::AuthCache(QObject* parent)
    : QObject(parent)
{
}

void AuthCache::setCachedToken(const AuthToken* token, const QString& grantedDigest)
{
    AuthToken* copy = nullptr;
    if (token) {
        copy = new AuthToken(this);
        *copy = *token;
    }
    QMutexLocker locker(&m_mutex);
    if (m_token)
        m_token->deleteLater();
    m_token = copy;
    m_grantedDigest = copy && copy->isAccessGranted() ? grantedDigest : QString();
}

AuthToken* AuthCache::cachedToken() const
{
    QMutexLocker locker(&m_mutex);
    return m_token;
}

QString AuthCache::grantedDigest() const
{
    QMutexLocker locker(&m_mutex);
    return m_grantedDigest;
}

QString AuthCache::grantedUserGuid() const
{
    QMutexLocker locker(&m_mutex);
    return m_token && m_token->isAccessGranted() ? m_token->userGuid() : QString();
}

void AuthCache::clear()
{
    QMutexLocker locker(&m_mutex);
    if (m_token)
        m_token->deleteLater();
    m_token = nullptr;
    m_grantedDigest.clear();
}

} // namespace AppServer
