#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

#include <functional>

namespace AppServer {

class PushAuthenticator;

// Process-wide table of the authenticator of each push id. Server functions register theirs
// from registerPushAuthenticators(), which runs for every connection; only the first
// registration of an id creates an object, and it stays for the life of the process.
//
// Safe from any thread. Lock order: the subscription table's lock may be held while this
// registry's lock is taken, never the reverse.
class PushAuthRegistry
{
public:
    // Created on first use, destroyed (with every authenticator) at program exit.
    static PushAuthRegistry* instance();

    // The authenticator registered for pushId, else the shared default one; never null. The
    // object lives until program exit.
    PushAuthenticator* authenticatorForEvent(const QString& pushId) const;

    // Creates an Authenticator for pushId unless one is registered already.
    template<class Authenticator>
    void registerAuthenticator(const QString& pushId)
    {
        registerAuthenticator(pushId, [] { return new Authenticator; });
    }
    // The same with a factory, which is called only when pushId has no authenticator yet;
    // the registry owns what it returns. A factory returning null registers nothing.
    void registerAuthenticator(const QString& pushId, const std::function<PushAuthenticator*()>& create);

private:
    PushAuthRegistry() = default;
    ~PushAuthRegistry();
    Q_DISABLE_COPY(PushAuthRegistry)

    QHash<QString, PushAuthenticator*> m_authenticators;
    mutable QMutex m_lock;
};

} // namespace AppServer
