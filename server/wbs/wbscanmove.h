#pragma once

#include "wbsalwaysallowed.h"

namespace AppServer {

// "WbsCanMove" of the module "WbsServer". Always allowed: answers "errorInfo" {"success": true}.
class WbsCanMove : public WbsAlwaysAllowed
{
    Q_OBJECT

public:
    WbsCanMove() = default;

    // "WbsCanMove".
    static QString staticSignature();
    QString signature() const override;
};

} // namespace AppServer
