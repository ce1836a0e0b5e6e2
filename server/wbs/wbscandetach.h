#pragma once

#include "wbsalwaysallowed.h"

namespace AppServer {

// "WbsCanDetach" of the module "WbsServer". Always allowed: answers "errorInfo" {"success": true}.
class WbsCanDetach : public WbsAlwaysAllowed
{
    Q_OBJECT

public:
    WbsCanDetach() = default;

    // "WbsCanDetach".
    static QString staticSignature();
    QString signature() const override;
};

} // namespace AppServer
