#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

class QGuiApplication;
class QScreen;

// What the running program says about itself: its version, the platform facts the user
// interface branches on, whether network mode is offered, and the description of the platform
// the client sends with its login and cloud requests. One object per process (instance()),
// created on first use and destroyed at process exit.
//
// Main thread only.
class ApplicationInfo : public QObject
{
    Q_OBJECT
    /// A phone or tablet build; false on the desktop.
    Q_PROPERTY(bool isMobile READ isMobile CONSTANT)
    /// The primary screen stands upright; followed on mobile platforms only.
    Q_PROPERTY(bool isPortraitMode READ isPortraitMode NOTIFY portraitModeChanged)
    /// File dialogs can be shown (not on mobile platforms).
    Q_PROPERTY(bool supportsFileDialog READ supportsFileDialog CONSTANT)
    /// The folder of the program file.
    Q_PROPERTY(QString applicationDirectory READ applicationDirectory CONSTANT)
    /// Major << 24 | minor << 16 | patch << 8; compared as a signed int.
    Q_PROPERTY(int version READ version CONSTANT)
    /// "major.minor" or "major.minor.patch".
    Q_PROPERTY(QString versionString READ versionString CONSTANT)
    /// Mail can be handed to the platform's mail program; false here.
    Q_PROPERTY(bool supportsSendMail READ supportsSendMail CONSTANT)
    /// The platform's double-click interval in milliseconds.
    Q_PROPERTY(int mouseDoubleClickInterval READ mouseDoubleClickInterval CONSTANT)
    /// A debug build; false.
    Q_PROPERTY(bool isDebug READ isDebug CONSTANT)
    /// Network mode is offered (the program was started with "-server").
    Q_PROPERTY(bool isNetworkModeEnabled READ isNetworkModeEnabled WRITE setEnableNetworkMode NOTIFY
                   enableNetworkModeChanged)
    /// The server named with "-server" ("host" or "host:port"), which the login page offers;
    /// empty without one.
    Q_PROPERTY(QString networkServer READ networkServer WRITE setNetworkServer NOTIFY networkServerChanged)
    /// Running on Windows; false.
    Q_PROPERTY(bool isWindows READ isWindows CONSTANT)
    /// A build for the program's developers; false.
    Q_PROPERTY(bool isDevelopmentBuild READ isDevelopmentBuild CONSTANT)

public:
    // The program's object is instance(); QML may make its own (the type is creatable), which
    // answers the same.
    ApplicationInfo();
    // Major version in bits 24 to 31, minor in 16 to 23, patch in 8 to 15; bits 0 to 7 stay 0.
    static constexpr int Version = 0x01070500;

    static ApplicationInfo* instance();

    bool isMobile() const { return m_isMobile; }
    bool isPortraitMode() const { return m_isPortraitMode; }
    bool supportsFileDialog() const { return !m_isMobile; }
    QString applicationDirectory() const;
    int version() const { return m_version; }
    // versionText(version()), built once.
    QString versionString() const;
    // "major.minor", plus ".patch" when the patch is not 0; bits 0 to 7 never show.
    static QString versionText(int version);
    bool supportsSendMail() const { return false; }
    // Needs a QGuiApplication; without one the platform default (400 ms).
    int mouseDoubleClickInterval() const;
    bool isDebug() const { return false; }
    bool isNetworkModeEnabled() const { return m_isNetworkModeEnabled; }
    QString networkServer() const { return m_networkServer; }
    bool isWindows() const { return m_isWindows; }
    bool isDevelopmentBuild() const { return false; }

    // Emits enableNetworkModeChanged() only when the value changes.
    void setEnableNetworkMode(bool enabled);
    // Emits networkServerChanged() only when the value changes.
    void setNetworkServer(const QString& address);
    // Logs "portrait mode changed to true|false" and emits portraitModeChanged() on a change.
    void setIsPortraitMode(bool portrait);
    // Lets isPortraitMode follow the primary screen (also one that comes later). Program
    // start-up calls it on mobile platforms only; a null application does nothing.
    void setGuiApp(QGuiApplication* application);

    // The description of this platform for login and cloud requests: "operatingSystem"
    // (major, minor and micro version), "sysinfo" (CPU architecture, kernel type, product type
    // ("linux" on Linux), machine id in Base64), the default locale's language and country
    // by their English names, the user interface language given and the version text.
    QJsonObject platform(const QString& clientLanguage) const;

Q_SIGNALS:
    void portraitModeChanged();
    void enableNetworkModeChanged();
    void networkServerChanged();

protected Q_SLOTS:
    // Portrait and inverted portrait set portrait mode, landscape and inverted landscape clear
    // it; the primary orientation changes nothing.
    void notifyPortraitMode(Qt::ScreenOrientation orientation);


private:
    Q_DISABLE_COPY(ApplicationInfo)

    void followScreen(QScreen* screen);

    bool m_isMobile = false;
    bool m_isPortraitMode = false;
    bool m_isNetworkModeEnabled = false;
    QString m_networkServer;
    bool m_isWindows = false;
    int m_version = Version;
};
