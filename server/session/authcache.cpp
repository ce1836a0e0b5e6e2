/*
 * Holds one session's last token with the digest and user guid of its grant, all guarded by one
 * mutex. setCachedToken() starts an entry unconfirmed, confirmGrant() stamps it with two counters,
 * and isConfirmedAt() compares them. clear() drops the token and the stamp's validity.
 */
#include "authcache.h"

#include "protocol/authtoken.h"

namespace AppServer {

AuthCache::AuthCache(QObject* parent)
    : QObject(parent)
{
}

void AuthCache::setCachedToken(const AuthToken* token, const QString& grantedDigest)
{
    // Copied before the old token is scheduled for deletion, and outside the lock, which then
    // covers little more than the swap.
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
    m_grantedUserGuid = copy && copy->isAccessGranted() ? copy->userGuid() : QString();
    m_confirmed = false;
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
    return m_grantedUserGuid;
}

void AuthCache::clear()
{
    QMutexLocker locker(&m_mutex);
    if (m_token)
        m_token->deleteLater();
    m_token = nullptr;
    m_grantedDigest.clear();
    m_confirmed = false;
}

void AuthCache::confirmGrant(quint64 generation, qint64 dataVersion)
{
    QMutexLocker locker(&m_mutex);
    // A grant stored without a digest cannot be confirmed either.
    if (m_grantedDigest.isEmpty())
        return;
    m_confirmed = true;
    m_confirmedGeneration = generation;
    m_confirmedDataVersion = dataVersion;
}

bool AuthCache::isConfirmedAt(quint64 generation, qint64 dataVersion) const
{
    QMutexLocker locker(&m_mutex);
    // Both numbers must match exactly: confirmed at 7 and 3, a query with 8 and 3 gives false.
    return m_confirmed && m_confirmedGeneration == generation && m_confirmedDataVersion == dataVersion;
}

} // namespace AppServer
