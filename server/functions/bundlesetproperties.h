#pragma once

#include "serverfunction.h"

namespace AppServer {

// A "<Type>SetProperties" function that needs nothing beyond the generic, all-or-nothing
// write of one bundle's properties (see ServerFunction::processSetProperties), raising the
// push pushEventName for every written object once the writes are committed.
class BundleSetProperties : public ServerFunction
{
    Q_OBJECT

public:
    // signature: the function name (such as "TaskSetProperties"); bundleId: the bundle
    // written; pushEventName: the push per written object (empty: none).
    BundleSetProperties(const QString& signature, int bundleId, const QString& pushEventName = QString());

    QString signature() const override { return m_signature; }
    int bundleId() const { return m_bundleId; }
    QString pushEventName() const { return m_pushEventName; }

public Q_SLOTS:
    void onDoStuff(AppServer::ProtocolEvent* event) override;

private:
    QString m_signature;
    int m_bundleId;
    QString m_pushEventName;
};

} // namespace AppServer
