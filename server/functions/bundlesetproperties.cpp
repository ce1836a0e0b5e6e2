/*
 * Answers a request by running the base class's generic property write with the bundle and push
 * name fixed at construction.
 */
#include "bundlesetproperties.h"

namespace AppServer {

BundleSetProperties::BundleSetProperties(const QString& signature, int bundleId, const QString& pushEventName)
    : m_signature(signature)
    , m_bundleId(bundleId)
    , m_pushEventName(pushEventName)
{
}

void BundleSetProperties::onDoStuff(ProtocolEvent* event)
{
    processSetProperties(event, m_bundleId, m_pushEventName);
}

} // namespace AppServer
