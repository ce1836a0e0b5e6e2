#include "session.h"

namespace AppServer {

Session::Session(SessionThread* thread)
    : QObject(nullptr)
    , m_thread(thread)
{
}

Session::Session(Database* database, QObject* parent)
    : QObject(parent)
    , m_database(database)
{
}

QString Session::userGuid() const
{
    return QString();
}

} // namespace AppServer
