#pragma once

#include "functions/servermodule.h"
#include "relations/linkstore.h"

#include <QString>

namespace AppServer {

// The module "LinkServer": typed links between any two entities (parents and children,
// related items, groups, subscriptions, ...), stored one row per link in
// "field_relative_data".
class LinkServer : public ServerModule
{
    Q_OBJECT

public:
    // The link store (relations/linkstore.h).
    using SharedFunctionality = LinkStore;

    LinkServer() = default;

    // "LinkServer".
    static QString staticName();

    QString name() const override;
    void createFunctions() override;
};

} // namespace AppServer
