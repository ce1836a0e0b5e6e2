/*
 * Names the settings module and registers its load and save functions. The name is also part of
 * SettingsClient's push id.
 */
#include "settingsserver.h"

#include "settings/settingsload.h"
#include "settings/settingssave.h"

namespace AppServer {

QString SettingsServer::staticName()
{
    return QStringLiteral("SettingsServer");
}

QString SettingsServer::name() const
{
    return staticName();
}

void SettingsServer::createFunctions()
{
    registerFunction(new SettingsLoad);
    registerFunction(new SettingsSave);
}

} // namespace AppServer
