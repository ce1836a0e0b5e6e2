#pragma once

#include "serverfunction.h"

namespace AppServer {

// A "<Type>GetProperties" function that needs nothing beyond the generic read of one
// bundle's properties (see ServerFunction::processGetProperties).
class BundleGetProperties : public ServerFunction
{
    Q_OBJECT

public:
    // signature: the function name (such as "TaskGetProperties"); bundleId: the bundle read.
    BundleGetProperties(const QString& signature, int bundleId);

    QString signature() const override { return m_signature; }
    int bundleId() const { return m_bundleId; }

public Q_SLOTS:
    void onDoStuff(AppServer::ProtocolEvent* event) override;

private:
    QString m_signature;
    int m_bundleId;
};

} // namespace AppServer
