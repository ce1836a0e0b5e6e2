#include "session.h"

namespace AppServer {

Session::Session(SessionThread* thread)
    : QObject(nullptr)
    , m_thread(thread)
{
}

QString Session::userGuid() const
{
    return QString();
}

} // namespace AppServer
