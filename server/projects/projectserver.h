#pragma once

#include "protocol/servermodule.h"

#include <QString>

namespace AppServer {

// The module "ProjectServer": lists, creates and changes projects and subscribes users to
// them. What a project change causes (notices to a new responsible user and to added or
// removed subscribers, the project's name and colour carried into its calendar) lives in its
// SharedFunctionality.
class ProjectServer : public ServerModule
{
    Q_OBJECT

public:
    // The project change logic (projectserversharedfunctionality.h).
    class SharedFunctionality;

    ProjectServer() = default;

    // "ProjectServer".
    static QString staticName();

    QString name() const override;
    void createFunctions() override;
};

} // namespace AppServer
