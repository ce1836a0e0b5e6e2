/*
 * Shared base behaviour of functions: usrdata is destroyed with its function, and an error stays
 * set until resetErrorState().
 */
#include "serverfunction.h"

namespace AppServer {

ServerFunction::ServerFunction(QObject* usrdata)
    : QObject(nullptr)
    , m_usrdata(usrdata)
{
    if (m_usrdata)
        m_usrdata->setParent(this);
}

void ServerFunction::registerPushAuthenticators()
{
}

void ServerFunction::onSendError()
{
    m_error = true;
}

} // namespace AppServer
