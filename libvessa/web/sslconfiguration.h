#pragma once

#include "vessa_export.h"

#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QSslConfiguration>
#include <QSslSocket>

#include <functional>

// The process-wide TLS configuration of the library: one local certificate with its private
// key, an optional CA chain, the peer verification mode and QSsl::SecureProtocols. It is
// loaded from PEM files and reloads them on a timer that follows the certificate's expiry, so
// that a renewed certificate written over the old files is picked up without a restart.
// Until a load succeeds the configuration is an empty QSslConfiguration. The library never
// installs it as Qt's default configuration; its TLS users apply it themselves.
//
// The object and its refresh timer belong to the thread that created it (for instance(): the
// thread of the first call); load() must run in that thread. sslConfiguration() may be called
// from any thread and returns a copy taken under a lock, so a reload in progress is never seen
// half done. Private key material is never written to the log.
class VESSA_EXPORT SslConfiguration : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QSslConfiguration sslConfiguration READ sslConfiguration NOTIFY sslConfigurationChanged)

public:
    // Reload interval in ms once the certificate has expired or has no valid expiry date, and
    // after a load that found unusable files.
    static constexpr int DefaultRetryInterval = 60 * 1000;
    // Upper bound in ms of the reload interval (15 days). Otherwise the reload comes after
    // half of the remaining validity.
    static constexpr qint64 DefaultMaxRefreshInterval = 15LL * 24 * 3600 * 1000;

    using Clock = std::function<QDateTime()>;

    explicit SslConfiguration(QObject* parent = nullptr);
    ~SslConfiguration() override;

    // The one instance of the process, created at first use; it has no parent and lives until
    // process exit.
    static SslConfiguration* instance();

    // Whether the first certificate of certificatePem and the private key of keyPem form a pair;
    // an encrypted key is read with passPhrase and fails without one (never prompts).
    static bool keyBelongsToCertificate(const QByteArray& certificatePem, const QByteArray& keyPem,
                                        const QByteArray& passPhrase = QByteArray());

    // Thread-safe copy of the current configuration.
    QSslConfiguration sslConfiguration() const;
    // Stores the configuration and emits sslConfigurationChanged() when it differs.
    void setSslConfiguration(const QSslConfiguration& configuration);

    // Paths and mode of the last load that found both files; the reload uses them.
    QString crtPath() const { return m_crtPath; }
    QString keyPath() const { return m_keyPath; }
    QString fullchainPath() const { return m_fullchainPath; }
    QSslSocket::PeerVerifyMode peerVerifyMode() const { return m_peerVerifyMode; }

    // Interval in ms of the running reload timer; 0 while none runs.
    qint64 refreshInterval() const { return m_refreshTimerId ? m_refreshInterval : 0; }

    // Reload interval in ms for a certificate that expires in secondsToExpiry seconds
    // (0 or negative: no valid expiry or already expired).
    qint64 refreshIntervalFor(qint64 secondsToExpiry) const;

    // Take effect at the next load. Values are kept within 1 ms and INT_MAX ms.
    int retryInterval() const { return m_retryInterval; }
    void setRetryInterval(int ms);
    qint64 maxRefreshInterval() const { return m_maxRefreshInterval; }
    void setMaxRefreshInterval(qint64 ms);

    // Source of the current date-time used to measure the time to expiry; an empty function
    // restores the system clock. Meant for tests.
    void setClock(Clock clock);

public Q_SLOTS:
    // Loads the certificate, the key (PEM; an encrypted key cannot be read, no pass phrase is
    // supplied) and, when fullchainPath is not empty, every certificate of the chain file.
    // Missing certificate or key file: no effect at all. Otherwise the paths and mode are
    // stored for the reload, even if loading fails later. Files that cannot be opened, a chain
    // file without certificates, or an unusable pair (no readable certificate, no readable
    // key, or a key that does not belong to the certificate) leave the configuration as it
    // is. A usable pair replaces the configuration when it differs and restarts the reload
    // timer; an unusable pair restarts it at the retry interval.
    void load(QString crtPath, QString keyPath, QString fullchainPath, QSslSocket::PeerVerifyMode peerVerifyMode);

Q_SIGNALS:
    void sslConfigurationChanged();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    QDateTime now() const;
    void restartRefreshTimer(qint64 intervalMs);

    mutable QMutex m_lock;
    QSslConfiguration m_sslConfiguration;
    QString m_crtPath;
    QString m_keyPath;
    QString m_fullchainPath;
    int m_refreshTimerId = 0;
    QSslSocket::PeerVerifyMode m_peerVerifyMode = QSslSocket::VerifyPeer;
    qint64 m_refreshInterval = 0;
    int m_retryInterval = DefaultRetryInterval;
    qint64 m_maxRefreshInterval = DefaultMaxRefreshInterval;
    Clock m_clock;
};
