#pragma once

#include <QMutex>
#include <QObject>
#include <QString>

namespace AppServer {

class AuthToken;

// The verdict on the last authentication of one session, so that the next request with the
// same credentials needs no password check.
//
// Besides a copy of the token, a granted entry remembers the stored password digest it was
// granted against. AuthModule re-reads that digest (one indexed query, no hashing) before it
// trusts the entry again: a changed password, or a user that was deleted or archived since,
// drops the grant and the request goes through the full check. A refused entry is trusted as
// it is. Once the digest has been found unchanged, the entry remembers two numbers read before
// that lookup: the process's commit generation (Database::commitGeneration(), the commits of
// every connection of the process) and the data version of the session's connection
// (Database::dataVersion(), the commits of every other connection, other processes' included).
// While neither has moved on, nothing the lookup read can differ and the entry is trusted
// without one.
//
// Lives on its session's thread. clear() may be called from any thread; the held token is
// only ever deleted by deferred deletion on the session's thread, so a pointer obtained from
// cachedToken() on that thread stays valid until control returns to its event loop.
class AuthCache : public QObject
{
    Q_OBJECT

public:
    explicit AuthCache(QObject* parent = nullptr);

    // Schedules the deletion of the token held so far, then holds a copy of token (child of
    // the cache) together with grantedDigest, or nothing when token is null.
    void setCachedToken(const AuthToken* token, const QString& grantedDigest = QString());
    // The held token or null. Session thread only (see class comment).
    AuthToken* cachedToken() const;
    // The stored password digest the held token was granted against; null when refused.
    QString grantedDigest() const;
    // The user guid of the last token held that was granted, whatever the login road led to
    // it; a null string before any grant and once a refused token (or none) replaced it.
    // clear() keeps it: the connection still belongs to its user until a request of it is
    // refused, so pushes addressed to the user keep reaching it meanwhile. Any thread.
    QString grantedUserGuid() const;
    // The held grant was found to stand against the database as of generation (of
    // Database::commitGeneration()) and dataVersion (Database::dataVersion() of the session's
    // connection); a refused or no entry stays unconfirmed. A new token or clear() forgets it.
    void confirmGrant(quint64 generation, qint64 dataVersion);
    bool isConfirmedAt(quint64 generation, qint64 dataVersion) const;

public Q_SLOTS:
    // Schedules the deletion of the held token and holds nothing but the granted user's guid,
    // so that the next request is checked in full. Any thread.
    void clear();

private:
    mutable QMutex m_mutex;
    AuthToken* m_token = nullptr;
    QString m_grantedDigest;
    QString m_grantedUserGuid;
    bool m_confirmed = false;
    quint64 m_confirmedGeneration = 0;
    qint64 m_confirmedDataVersion = -1;
};

} // namespace AppServer
