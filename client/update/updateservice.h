#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>

class AsyncResult;
class IPlatformUpdate;
class IUpdateCheck;
class QDebug;
class QJsonObject;
class QTimer;

// Keeps the program up to date: asks the update server for the newest version on demand and
// every four hours, tells the views whether an update is required, hands download and
// installation to the platform installer and restarts the program.
//
// Results of checkForUpdates: "up_to_date", "update_required" (successful), "network_error"
// (the server answered without success), "update_server_not_reachable" (no usable answer, also
// for an update-server URL that is no allowed ws/wss address). Every check finishes its result
// once, and its end restarts the periodic schedule.
//
// GUI thread only; the transports and the installer report on it too.
class UpdateService : public QObject
{
    Q_OBJECT
    /// Packed version of the running program (major << 24 | minor << 16 | patch << 8).
    Q_PROPERTY(int version READ version WRITE setVersion NOTIFY versionChanged)
    /// The update server, a ws or wss URL without path.
    Q_PROPERTY(QString updateServerUrl READ updateServerUrl WRITE setUpdateServerUrl NOTIFY updateServerUrlChanged)
    /// Download progress of an update, 0 to 100.
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    /// What the service is doing.
    Q_PROPERTY(State state READ state NOTIFY stateChanged)

public:
    enum State {
        Idle = 0,
        CheckingForUpdates = 1,
        Updating = 2,
    };
    Q_ENUM(State)

    // One downloadable package.
    struct VersionOption
    {
        QUrl url;
        // Hex SHA-256 of the package as announced.
        QString sha256;
        // RSA signature over the package (decoded from the answer's Base64), as
        // CryptoUtil::verifySignature checks it.
        QByteArray signature;
    };

    // The server's answer.
    struct VersionInfo
    {
        int latestVersion = 0;
        int latestCompatibleVersion = 0;
        VersionOption full;
        // The package the installer takes.
        VersionOption update;
    };

    using Clock = std::function<QDateTime()>;

    // Time between two periodic checks, counted from the end of the last check.
    static constexpr int PeriodicCheckSeconds = 14400;
    // Tick of the periodic timer.
    static constexpr int PeriodicTickMs = 60000;

    explicit UpdateService(QObject* parent = nullptr);
    ~UpdateService() override;

    int version() const { return m_version; }
    void setVersion(int version);
    QString updateServerUrl() const { return m_updateServerUrl; }
    void setUpdateServerUrl(const QString& url);
    double progress() const { return m_progress; }
    State state() const { return m_state; }

    // The raw arguments of the run, the program path first; a restart (and an installed update)
    // starts the program with those after the first.
    QStringList restartArguments() const { return m_restartArguments; }
    void setRestartArguments(const QStringList& arguments);

    VersionInfo versionInfo() const { return m_versionInfo; }
    // Whether the periodic timer runs.
    bool periodicChecksActive() const;

    // The installer the service owns from now on (the previous one is deleted); the service
    // makes the platform's own at construction. Tests put a stand-in here.
    void setPlatformUpdate(IPlatformUpdate* platformUpdate);
    IPlatformUpdate* platformUpdate() const { return m_platformUpdate; }

    // How long one version check may wait for its answer (CheckUpdatesWebSocket's time-out).
    void setCheckTimeoutMs(int ms) { m_checkTimeoutMs = ms; }

    // Source of "now" (UTC) for the periodic schedule; an empty function restores the system
    // clock. Meant for tests.
    void setClock(Clock clock);

    // Every run of digits counts: the first three give major << 24 | minor << 16 | patch << 8,
    // combined with OR (a number above 255 spills into the next field; kept so because the
    // server side packs the same way), missing ones count 0.
    static int packVersion(const QString& text);
    static VersionInfo parseVersionInfo(const QJsonObject& result);

Q_SIGNALS:
    void versionChanged();
    void updateServerUrlChanged();
    void upToDate();
    void updateRequired(bool from_periodic);
    void downloadProgress(qlonglong bytesReceived, qlonglong bytesTotal);
    void networkError();
    void updateFailed();
    void updateSucceeded();
    void updateStarted();
    void updateServerNotReachable();
    void applicationRestarted();
    void progressChanged();
    void stateChanged();

public Q_SLOTS:
    // The returned result is the service's child and deletes itself after finished().
    AsyncResult* checkForUpdates(const QString& accountName);
    void update();
    void finish();
    void restartApplication();
    void suspendPeriodicUpdates();
    void resumePeriodicUpdates();

protected Q_SLOTS:
    void onPeriodicUpdate();

private:
    void connectPlatformUpdate();
    void setState(State state);
    void setProgress(double progress);
    void onVersionJson(const QJsonObject& answer);
    void onServerNotReachable();
    void finishCheck(const QString& result, bool success);
    QDateTime now() const;

    VersionInfo m_versionInfo;
    QString m_updateServerUrl;
    QStringList m_restartArguments;
    State m_state = Idle;
    IPlatformUpdate* m_platformUpdate = nullptr;
    QPointer<IUpdateCheck> m_check;
    QPointer<AsyncResult> m_result;
    int m_version = 0;
    double m_progress = 0;
    QString m_accountName;
    QDateTime m_nextPeriodicCheck;
    QTimer* m_periodicTimer = nullptr;
    Clock m_clock;
    int m_checkTimeoutMs;
};

QDebug operator<<(QDebug debug, const UpdateService::VersionOption& option);
QDebug operator<<(QDebug debug, const UpdateService::VersionInfo& info);
