#pragma once

#include "functions/servermodule.h"
#include "relations/orderstore.h"

#include <QString>

namespace AppServer {

// The module "GenericServer": requests not tied to one entity type: property reads of objects
// of mixed types, lookups by external id and the manual orderings of objects.
class GenericServer : public ServerModule
{
    Q_OBJECT

public:
    // The manual orderings of objects (relations/orderstore.h).
    using SharedFunctionality = OrderStore;

    GenericServer() = default;

    // "GenericServer".
    static QString staticName();

    QString name() const override;
    void createFunctions() override;
};

} // namespace AppServer
