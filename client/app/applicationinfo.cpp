/*
 * Keeps application-wide state in one shared object and describes the client and its host to
 * callers. Setters store a value and emit its signal only when it differs, so repeated writes stay
 * silent. The portrait flag follows the screen: setGuiApp finds a primary screen or waits for one,
 * followScreen seeds the flag and subscribes, and notifyPortraitMode translates later orientation
 * changes. platform gathers system, locale and version data into one JSON object.
 */
#include "applicationinfo.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QLocale>
#include <QOperatingSystemVersion>
#include <QScreen>
#include <QStyleHints>
#include <QSysInfo>

ApplicationInfo* ApplicationInfo::instance()
{
    // Constructed on the first call and owned by the function, so callers must not delete the
    // returned pointer.
    static ApplicationInfo info;
    return &info;
}

ApplicationInfo::ApplicationInfo() = default;

QString ApplicationInfo::applicationDirectory() const
{
    return QCoreApplication::applicationDirPath();
}

// Unpacks one byte per part from the top down and ignores the lowest byte: 0x02010300 gives
// "2.1.3", while 0x02010000 gives "2.1" because a zero patch is dropped.
QString ApplicationInfo::versionText(int version)
{
    QString result = QStringLiteral("%1.%2").arg((version >> 24) & 0xff).arg((version >> 16) & 0xff);
    const int patch = (version >> 8) & 0xff;
    if (patch != 0)
        result += QStringLiteral(".%1").arg(patch);
    return result;
}

QString ApplicationInfo::versionString() const
{
    // m_version is read only on the first call; later calls return the same text.
    static const QString text = versionText(m_version);
    return text;
}

int ApplicationInfo::mouseDoubleClickInterval() const
{
    // Style hints need a GUI application, so a console process, or a call before the application
    // object exists, gets 400 milliseconds.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 400;
    return QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

void ApplicationInfo::setEnableNetworkMode(bool enabled)
{
    if (m_isNetworkModeEnabled == enabled)
        return;
    // Stored before the signal, so directly connected slots already read the new value.
    m_isNetworkModeEnabled = enabled;
    Q_EMIT enableNetworkModeChanged();
}

void ApplicationInfo::setNetworkServer(const QString& address)
{
    if (m_networkServer == address)
        return;
    m_networkServer = address;
    Q_EMIT networkServerChanged();
}

void ApplicationInfo::setIsPortraitMode(bool portrait)
{
    if (m_isPortraitMode == portrait)
        return;
    qDebug() << "portrait mode changed to" << (portrait ? "true" : "false");
    m_isPortraitMode = portrait;
    Q_EMIT portraitModeChanged();
}

void ApplicationInfo::notifyPortraitMode(Qt::ScreenOrientation orientation)
{
    switch (orientation) {
    case Qt::PortraitOrientation:
    case Qt::InvertedPortraitOrientation:
        setIsPortraitMode(true);
        break;
    case Qt::LandscapeOrientation:
    case Qt::InvertedLandscapeOrientation:
        setIsPortraitMode(false);
        break;
    // Names no concrete direction, so the flag keeps its last value.
    case Qt::PrimaryOrientation:
        break;
    }
}

void ApplicationInfo::setGuiApp(QGuiApplication* application)
{
    if (!application)
        return;
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        followScreen(primary);
        return;
    }
    // Without a screen there is no orientation to read yet; followScreen runs once one becomes
    // primary.
    connect(application, &QGuiApplication::primaryScreenChanged, this, &ApplicationInfo::followScreen,
            Qt::UniqueConnection);
}

void ApplicationInfo::followScreen(QScreen* screen)
{
    if (!screen)
        return;
    // The signal reports only later changes, so the current orientation must be read here.
    setIsPortraitMode(screen->primaryOrientation() == Qt::PortraitOrientation);
    connect(screen, &QScreen::primaryOrientationChanged, this, &ApplicationInfo::notifyPortraitMode,
            Qt::UniqueConnection);
}

QJsonObject ApplicationInfo::platform(const QString& clientLanguage) const
{
    const QOperatingSystemVersion system = QOperatingSystemVersion::current();
    const QJsonObject operatingSystem{ { QStringLiteral("majorVersion"), system.majorVersion() },
                                       { QStringLiteral("minorVersion"), system.minorVersion() },
                                       { QStringLiteral("microVersion"), system.microVersion() } };
    // On Linux this also replaces the product type, which would otherwise name the distribution.
    const QString kernel = QSysInfo::kernelType();
    const QJsonObject sysinfo{
        { QStringLiteral("cpuArchitecture"), QSysInfo::currentCpuArchitecture() },
        { QStringLiteral("kernelType"), kernel },
        { QStringLiteral("productType"), kernel == QLatin1String("linux") ? kernel : QSysInfo::productType() },
        { QStringLiteral("machineUniqueId"), QString::fromLatin1(QSysInfo::machineUniqueId().toBase64()) },
    };
    const QLocale locale;
    return QJsonObject{
        { QStringLiteral("operatingSystem"), operatingSystem },
        { QStringLiteral("sysinfo"), sysinfo },
        { QStringLiteral("language"), QLocale::languageToString(locale.language()) },
        { QStringLiteral("country"), QLocale::countryToString(locale.country()) },
        { QStringLiteral("clientLanguage"), clientLanguage },
        { QStringLiteral("clientVersion"), versionString() },
    };
}
