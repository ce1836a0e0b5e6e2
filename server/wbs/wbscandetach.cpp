/*
 * Gives the always-yes answer of its base class the signature WbsCanDetach.
 */
#include "wbscandetach.h"

namespace AppServer {

QString WbsCanDetach::staticSignature()
{
    return QStringLiteral("WbsCanDetach");
}

QString WbsCanDetach::signature() const
{
    return staticSignature();
}

} // namespace AppServer
