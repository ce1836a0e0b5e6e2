#include "applicationinfo.h"

ApplicationInfo* ApplicationInfo::instance()
{
    static ApplicationInfo info;
    return &info;
}

ApplicationInfo::ApplicationInfo() = default;

QString ApplicationInfo::versionString() const
{
    static const QString text = [this] {
        QString result = QStringLiteral("%1.%2").arg((m_version >> 24) & 0xff).arg((m_version >> 16) & 0xff);
        const int patch = (m_version >> 8) & 0xff;
        if (patch != 0)
            result += QStringLiteral(".%1").arg(patch);
        return result;
    }();
    return text;
}

void ApplicationInfo::setEnableNetworkMode(bool enabled)
{
    if (m_isNetworkModeEnabled == enabled)
        return;
    m_isNetworkModeEnabled = enabled;
    Q_EMIT enableNetworkModeChanged();
}
