/*
 * Answers a request by running the base class's generic property read on the bundle fixed at
 * construction.
 */
#include "bundlegetproperties.h"

namespace AppServer {

BundleGetProperties::BundleGetProperties(const QString& signature, int bundleId)
    : m_signature(signature)
    , m_bundleId(bundleId)
{
}

void BundleGetProperties::onDoStuff(ProtocolEvent* event)
{
    processGetProperties(event, m_bundleId);
}

} // namespace AppServer
