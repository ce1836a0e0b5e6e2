#include "session.h"

#include "authcache.h"

namespace AppServer {

Session::Session(SessionThread* thread)
    : QObject(nullptr)
    , m_thread(thread)
    , m_authCache(new AuthCache(this))
{
}

Session::Session(Database* database, QObject* parent)
    : QObject(parent)
    , m_database(database)
    , m_authCache(new AuthCache(this))
{
}

QString Session::userGuid() const
{
    return m_authCache->grantedUserGuid();
}

} // namespace AppServer
