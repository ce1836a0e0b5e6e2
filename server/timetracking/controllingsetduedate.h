#pragma once

#include "timetracking/controllingsetdate.h"

namespace AppServer {

// "ControllingSetDueDate" of the module "ControllingServer": sets, links or clears the due date
// of a task or project and clears its estimated start when it lies after the new due date (ControllingSetDate).
class ControllingSetDueDate : public ControllingSetDate
{
    Q_OBJECT

public:
    ControllingSetDueDate();

    // "ControllingSetDueDate".
    static QString staticSignature();
    QString signature() const override;
};

} // namespace AppServer
