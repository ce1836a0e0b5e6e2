#pragma once

#include "functions/servermodule.h"

#include <QString>

namespace AppServer {

// The module "SettingsServer": each user's JSON settings documents, addressed by a key; a
// save is announced to the user's own sessions as "SettingsModified".
class SettingsServer : public ServerModule
{
    Q_OBJECT

public:
    SettingsServer() = default;

    // "SettingsServer".
    static QString staticName();

    QString name() const override;
    void createFunctions() override;
};

} // namespace AppServer
