#pragma once

#include <QObject>
#include <QString>

class QGuiApplication;

// What the running program says about itself: its version and the platform facts the user
// interface branches on. One object per process (instance()), created on first use and
// destroyed at process exit.
//
// So far the part that program start-up needs; the platform description, the portrait tracking
// and the remaining properties come with the client session's work.
//
// Main thread only.
class ApplicationInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isMobile READ isMobile CONSTANT)
    Q_PROPERTY(int version READ version CONSTANT)
    Q_PROPERTY(QString versionString READ versionString CONSTANT)
    Q_PROPERTY(bool isNetworkModeEnabled READ isNetworkModeEnabled WRITE setEnableNetworkMode)
    Q_PROPERTY(bool isWindows READ isWindows CONSTANT)

public:
    // Major version in bits 24 to 31, minor in 16 to 23, patch in 8 to 15; bits 0 to 7 stay 0.
    static constexpr int Version = 0x01070500;

    static ApplicationInfo* instance();

    bool isMobile() const { return m_isMobile; }
    bool isWindows() const { return m_isWindows; }
    int version() const { return m_version; }
    // "major.minor", plus ".patch" when the patch is not 0; built once.
    QString versionString() const;
    bool isNetworkModeEnabled() const { return m_isNetworkModeEnabled; }

    // Emits enableNetworkModeChanged() only when the value changes.
    void setEnableNetworkMode(bool enabled);

Q_SIGNALS:
    void portraitModeChanged();
    void enableNetworkModeChanged();

private:
    ApplicationInfo();
    Q_DISABLE_COPY(ApplicationInfo)

    bool m_isMobile = false;
    bool m_isPortraitMode = false;
    bool m_isNetworkModeEnabled = false;
    bool m_isWindows = false;
    int m_version = Version;
};
