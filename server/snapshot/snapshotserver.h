#pragma once

#include "functions/servermodule.h"

#include <QString>

namespace AppServer {

// The module "SnapshotServer": accepts "SnapshotList", "SnapshotLoad" and "SnapshotCreate"
// and answers them at once without reading or changing anything.
class SnapshotServer : public ServerModule
{
    Q_OBJECT

public:
    SnapshotServer() = default;

    // "SnapshotServer".
    static QString staticName();

    QString name() const override;
    void createFunctions() override;
};

} // namespace AppServer
