#pragma once

// The update tests' stand-in of the vendor's update server: tests/client/update/updateserver.py
// run by the system's python3 (its websockets package), serving version answers, WebSocket
// downloads and HTTP(S) files from a folder of the stand-in's own on 127.0.0.1. Three ports:
// plain (ws/http), TLS with a certificate the test may trust (trustCertificate()) and TLS with
// one nobody trusts. The version queries it received come back through takeQueries().
//
// Needs VELTRANE_PYTHON3 and VELTRANE_UPDATESERVER (set by the tests' CMake). Header-only and
// without Q_OBJECT; the process is killed and awaited when the stand-in goes.

#include "support/testcertificate.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

class UpdateServerStandIn
{
public:
    static QString python() { return qEnvironmentVariable("VELTRANE_PYTHON3"); }
    static QString script() { return qEnvironmentVariable("VELTRANE_UPDATESERVER"); }

    UpdateServerStandIn() = default;
    Q_DISABLE_COPY(UpdateServerStandIn)

    ~UpdateServerStandIn()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // False (with a warning) when the certificates or the server could not be made.
    bool start()
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("files"));
        if (!m_trusted.create(m_dir.path(), QStringLiteral("trusted-"))
            || !m_untrusted.create(m_dir.path(), QStringLiteral("untrusted-"))) {
            qWarning("UpdateServerStandIn: openssl failed");
            return false;
        }
        m_process.start(python(), { QStringLiteral("-I"), script(), filesDir(), m_trusted.certPath(), m_trusted.keyPath(),
                                    m_untrusted.certPath(), m_untrusted.keyPath() });
        if (!QTest::qWaitFor([this] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; }, 20000)
            || !m_process.canReadLine()) {
            qWarning("UpdateServerStandIn: %s", m_process.readAllStandardError().constData());
            return false;
        }
        const QList<QByteArray> words = m_process.readLine().trimmed().split(' ');
        if (words.size() != 4 || words.first() != "LISTENING")
            return false;
        m_plainPort = words.at(1).toUShort();
        m_trustedPort = words.at(2).toUShort();
        m_untrustedPort = words.at(3).toUShort();
        return true;
    }

    QString filesDir() const { return QDir(m_dir.path()).filePath(QStringLiteral("files")); }

    void addFile(const QString& name, const QByteArray& bytes) const
    {
        QFile file(QDir(filesDir()).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
    }

    // What the version query of account is answered with, verbatim; an account without an
    // answer gets none (the connection stays silent).
    void setVersionAnswer(const QString& account, const QByteArray& text) const
    {
        addFile(QStringLiteral("version-%1.json").arg(account), text);
    }

    // Adds the trusted certificate to the process's default CAs, as the program trusts the
    // system's.
    void trustCertificate() const
    {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        QList<QSslCertificate> cas = configuration.caCertificates();
        if (!cas.contains(m_trusted.certificate()))
            cas << m_trusted.certificate();
        configuration.setCaCertificates(cas);
        QSslConfiguration::setDefaultConfiguration(configuration);
    }

    enum Port { Plain, Trusted, Untrusted };

    quint16 port(Port which) const
    {
        return which == Plain ? m_plainPort : which == Trusted ? m_trustedPort : m_untrustedPort;
    }

    // scheme://host:port of a port; TLS ports with the TLS scheme of http or ws.
    QUrl url(Port which, const QString& host = QStringLiteral("127.0.0.1"), const QString& webSocketOrHttp = QStringLiteral("ws"),
             const QString& path = QString()) const
    {
        const QString scheme = which == Plain ? webSocketOrHttp : webSocketOrHttp + QLatin1Char('s');
        return QUrl(QStringLiteral("%1://%2:%3%4").arg(scheme, host).arg(port(which)).arg(path));
    }

    // The version queries received so far, in order, forgetting them.
    QList<QJsonObject> takeQueries()
    {
        QList<QJsonObject> queries;
        while (m_process.canReadLine()) {
            const QByteArray line = m_process.readLine().trimmed();
            if (line.startsWith("QUERY "))
                m_queries << QJsonDocument::fromJson(line.mid(6)).object();
        }
        return std::exchange(m_queries, {});
    }

private:
    QTemporaryDir m_dir;
    TestCertificate m_trusted;
    TestCertificate m_untrusted;
    QProcess m_process;
    QList<QJsonObject> m_queries;
    quint16 m_plainPort = 0;
    quint16 m_trustedPort = 0;
    quint16 m_untrustedPort = 0;
};
