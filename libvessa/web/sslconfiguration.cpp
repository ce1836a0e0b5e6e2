/*
 * Reads a certificate, its key and an optional chain from PEM files and publishes them as one
 * QSslConfiguration. load() builds the new configuration in a local object and passes it to
 * setSslConfiguration() only after its checks, then starts a timer whose event calls load() again
 * with the stored paths. The mutex guards the configuration alone; paths, intervals and clock are
 * used without it.
 */
#include "sslconfiguration.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QMutexLocker>
#include <QSslCertificate>
#include <QSslKey>
#include <QTimerEvent>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <limits>

namespace {

// Hands out the pass phrase given as user data, or declines when there is none, so an
// encrypted key without its pass phrase fails instead of prompting on a terminal.
int givenPassPhrase(char* buffer, int size, int, void* userData)
{
    const auto* passPhrase = static_cast<const QByteArray*>(userData);
    // A phrase longer than OpenSSL's buffer is refused, not cut.
    if (!passPhrase || passPhrase->isEmpty() || passPhrase->size() > size)
        return 0;
    std::copy(passPhrase->cbegin(), passPhrase->cend(), buffer);
    return passPhrase->size();
}

} // namespace

bool SslConfiguration::keyBelongsToCertificate(const QByteArray& certificatePem, const QByteArray& keyPem,
                                               const QByteArray& passPhrase)
{
    // The memory BIOs read straight from the byte arrays without copying them, so the arrays must
    // outlive the BIOs.
    BIO* certBio = BIO_new_mem_buf(certificatePem.constData(), certificatePem.size());
    BIO* keyBio = BIO_new_mem_buf(keyPem.constData(), keyPem.size());
    X509* certificate = certBio ? PEM_read_bio_X509(certBio, nullptr, givenPassPhrase, nullptr) : nullptr;
    EVP_PKEY* key = keyBio ? PEM_read_bio_PrivateKey(keyBio, nullptr, givenPassPhrase,
                                                     const_cast<QByteArray*>(&passPhrase))
                           : nullptr;
    // A failed step above leaves a null pointer, which makes this false. The free calls below
    // accept null, so success and failure share one exit.
    const bool match = certificate && key && X509_check_private_key(certificate, key) == 1;
    EVP_PKEY_free(key);
    X509_free(certificate);
    BIO_free(keyBio);
    BIO_free(certBio);
    // Leave no failure behind in this thread's queue for Qt's own TLS code to trip over.
    ERR_clear_error();
    return match;
}

SslConfiguration::SslConfiguration(QObject* parent)
    : QObject(parent)
{
}

SslConfiguration::~SslConfiguration()
{
    // The instance may outlive the application object; its timer can only be released while
    // the event dispatcher still exists.
    if (m_refreshTimerId && QCoreApplication::instance())
        killTimer(m_refreshTimerId);
}

SslConfiguration* SslConfiguration::instance()
{
    static SslConfiguration theInstance;
    return &theInstance;
}

QSslConfiguration SslConfiguration::sslConfiguration() const
{
    QMutexLocker locker(&m_lock);
    return m_sslConfiguration;
}

void SslConfiguration::setSslConfiguration(const QSslConfiguration& configuration)
{
    {
        QMutexLocker locker(&m_lock);
        // A reload of unchanged files ends here, without a signal.
        if (m_sslConfiguration == configuration)
            return;
        m_sslConfiguration = configuration;
    }
    // Emitted after the lock is released: the mutex is not recursive, so a directly connected slot
    // that calls sslConfiguration() would otherwise deadlock.
    Q_EMIT sslConfigurationChanged();
}

// Half of the remaining seconds, in ms, is seconds * 500. With the default maximum of 1296000000
// ms the cap applies from 2592000 s (30 days); 10 days, or 864000 s, give 432000000 ms, which is 5
// days. Reloads therefore come closer together as the expiry nears.
qint64 SslConfiguration::refreshIntervalFor(qint64 secondsToExpiry) const
{
    if (secondsToExpiry <= 0)
        return m_retryInterval;
    // Compared before multiplying: a far-off expiry must not overflow.
    if (secondsToExpiry >= m_maxRefreshInterval / 500)
        return m_maxRefreshInterval;
    return std::min(secondsToExpiry * 500, m_maxRefreshInterval);
}

void SslConfiguration::setRetryInterval(int ms)
{
    m_retryInterval = std::max(1, ms);
}

void SslConfiguration::setMaxRefreshInterval(qint64 ms)
{
    // Qt timers take at most INT_MAX ms.
    m_maxRefreshInterval = std::clamp<qint64>(ms, 1, std::numeric_limits<int>::max());
}

void SslConfiguration::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

QDateTime SslConfiguration::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

void SslConfiguration::load(QString crtPath, QString keyPath, QString fullchainPath,
                            QSslSocket::PeerVerifyMode peerVerifyMode)
{
    if (!QFile::exists(crtPath) || !QFile::exists(keyPath))
        return;

    m_crtPath = crtPath;
    m_keyPath = keyPath;
    m_fullchainPath = fullchainPath;
    m_peerVerifyMode = peerVerifyMode;
    qDebug().noquote() << "CERT Refresh" << crtPath << keyPath << fullchainPath;

    QFile crtFile(crtPath);
    if (!crtFile.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "FAIL open" << crtPath << Q_FUNC_INFO;
        return;
    }
    QFile keyFile(keyPath);
    if (!keyFile.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "FAIL open" << keyPath << Q_FUNC_INFO;
        return;
    }
    // Qt builds the configuration from these bytes and OpenSSL compares the pair from the same
    // bytes, so a file replaced in the meantime cannot be checked in one version and used in
    // another.
    const QByteArray crtPem = crtFile.readAll();
    const QByteArray keyPem = keyFile.readAll();
    crtFile.close();
    keyFile.close();

    const QSslCertificate certificate(crtPem, QSsl::Pem);
    const QSslKey key(keyPem, QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey, QByteArray());

    QSslConfiguration configuration;
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    configuration.setPeerVerifyMode(peerVerifyMode);
    configuration.setProtocol(QSsl::SecureProtocols);

    if (!fullchainPath.isEmpty()) {
        // FixedString takes the path literally, so characters such as * or [ in it do not act as
        // wildcards.
        const QList<QSslCertificate> chain =
            QSslCertificate::fromPath(fullchainPath, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
        if (chain.isEmpty()) {
            qDebug().noquote() << "FAIL Error loading CA certificates from file" << fullchainPath;
            return;
        }
        configuration.setCaCertificates(chain);
    }

    // A renewal caught half written, a garbage file or a key of another certificate would
    // take every TLS handshake down; keep what works and look again soon.
    if (certificate.isNull() || key.isNull() || !keyBelongsToCertificate(crtPem, keyPem)) {
        qDebug().noquote() << "FAIL Unusable certificate or key" << crtPath << keyPath << Q_FUNC_INFO;
        restartRefreshTimer(m_retryInterval);
        return;
    }

    setSslConfiguration(configuration);

    const QDateTime expiry = certificate.expiryDate();
    // An invalid date counts as 0 seconds, which refreshIntervalFor() turns into the retry
    // interval.
    const qint64 seconds = expiry.isValid() ? now().secsTo(expiry) : 0;
    qDebug().noquote() << "Certificate will expire at" << expiry << "(in" << seconds << "seconds)";
    restartRefreshTimer(refreshIntervalFor(seconds));
}

// Qt timers repeat, so the old one has to be killed or it would keep firing beside the new one.
// For the same reason a reload that returns early is tried again after the unchanged interval.
void SslConfiguration::restartRefreshTimer(qint64 intervalMs)
{
    if (m_refreshTimerId)
        killTimer(m_refreshTimerId);
    m_refreshInterval = intervalMs;
    qDebug().noquote() << "Will check again at" << now().addMSecs(intervalMs);
    m_refreshTimerId = startTimer(std::chrono::milliseconds(intervalMs), Qt::CoarseTimer);
}

void SslConfiguration::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_refreshTimerId)
        return;
    // load() takes its strings by value, so assigning these members inside it cannot disturb its
    // own arguments.
    load(m_crtPath, m_keyPath, m_fullchainPath, m_peerVerifyMode);
}
