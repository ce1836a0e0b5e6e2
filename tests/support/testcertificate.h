#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

// A self-signed certificate for "localhost" (also valid for 127.0.0.1) with its RSA key, made by
// the openssl command in a folder the test owns. TLS material is never kept in the tree.
class TestCertificate
{
public:
    static bool opensslAvailable() { return !QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty(); }

    // Writes "<prefix>cert.pem" and "<prefix>key.pem" into dir; false when openssl failed.
    bool create(const QString& dir, const QString& prefix = QStringLiteral("test-"))
    {
        m_certPath = QDir(dir).filePath(prefix + QStringLiteral("cert.pem"));
        m_keyPath = QDir(dir).filePath(prefix + QStringLiteral("key.pem"));
        QProcess process;
        process.start(QStringLiteral("openssl"),
                      { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                        QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                        QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                        QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1"), QStringLiteral("-keyout"), m_keyPath,
                        QStringLiteral("-out"), m_certPath });
        return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0
            && !certificate().isNull() && !key().isNull();
    }

    QString certPath() const { return m_certPath; }
    QString keyPath() const { return m_keyPath; }

    QSslCertificate certificate() const
    {
        const QList<QSslCertificate> certificates = QSslCertificate::fromPath(m_certPath);
        return certificates.isEmpty() ? QSslCertificate() : certificates.first();
    }

    QSslKey key() const
    {
        QFile file(m_keyPath);
        if (!file.open(QIODevice::ReadOnly))
            return QSslKey();
        return QSslKey(file.readAll(), QSsl::Rsa);
    }

    // Server side: this certificate and key, no peer verification.
    QSslConfiguration serverConfiguration() const
    {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(certificate());
        configuration.setPrivateKey(key());
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        return configuration;
    }

    // Client side: trusts exactly this certificate.
    QSslConfiguration clientConfiguration() const
    {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setCaCertificates({ certificate() });
        configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
        return configuration;
    }

private:
    QString m_certPath;
    QString m_keyPath;
};
