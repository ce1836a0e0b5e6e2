/*
 * Supplies the signature WbsCanMove; the base class does the answering.
 */
#include "wbscanmove.h"

namespace AppServer {

QString WbsCanMove::staticSignature()
{
    return QStringLiteral("WbsCanMove");
}

QString WbsCanMove::signature() const
{
    return staticSignature();
}

} // namespace AppServer
