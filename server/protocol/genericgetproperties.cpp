/*
 * Passes each event on to processGetProperties() with the bundle id fixed at construction.
 */
#include "genericgetproperties.h"

namespace AppServer {

GenericGetProperties::GenericGetProperties(const QString& signature, int bundleId)
    : m_signature(signature)
    , m_bundleId(bundleId)
{
}

void GenericGetProperties::onDoStuff(ProtocolEvent* event)
{
    processGetProperties(event, m_bundleId);
}

} // namespace AppServer
