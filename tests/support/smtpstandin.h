#pragma once
// A mail server on 127.0.0.1 for tests of mail sending: tests/support/smtp_standin.py on
// python3-aiosmtpd, started by the test and killed when the object goes. STARTTLS is required
// when a certificate is given; without one STARTTLS is not offered and AUTH is offered in the
// clear. Accepted mails come back as Python's email package read them (one JSON object each);
// events() lists the connections, AUTH attempts and refusals. Header-only; needs the define
// VELTRANE_SMTP_STANDIN (the script's path).

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

class SmtpStandIn
{
public:
    struct Options
    {
        QString certPath;
        QString keyPath;
        QString user;
        QString password;
        // "rcpt" or "data": that command is answered 550.
        QString refuse;
        // AUTH LOGIN is the only mechanism offered.
        bool onlyLogin = false;
    };

    ~SmtpStandIn()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Starts the server; false (with a warning) when it did not come up.
    bool start(const Options& options)
    {
        QStringList arguments{ QStringLiteral("-I"), QStringLiteral(VELTRANE_SMTP_STANDIN), QStringLiteral("--out"), m_out.path() };
        if (!options.certPath.isEmpty())
            arguments << QStringLiteral("--cert") << options.certPath << QStringLiteral("--key") << options.keyPath;
        if (!options.user.isEmpty())
            arguments << QStringLiteral("--user") << options.user << QStringLiteral("--password") << options.password;
        if (!options.refuse.isEmpty())
            arguments << QStringLiteral("--refuse") << options.refuse;
        if (options.onlyLogin)
            arguments << QStringLiteral("--only-login");
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"), arguments);
        if (!m_process.waitForStarted(10000))
            return false;
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(20000)) {
                qWarning("SmtpStandIn: no port from the mail server");
                return false;
            }
        }
        const QByteArray line = m_process.readLine().trimmed();
        if (!line.startsWith("PORT "))
            return false;
        m_port = line.mid(5).toInt();
        return m_port > 0;
    }

    int port() const { return m_port; }

    QList<QJsonObject> mails() const
    {
        QList<QJsonObject> result;
        for (int n = 1;; ++n) {
            QFile file(QDir(m_out.path()).filePath(QStringLiteral("mail-%1.json").arg(n)));
            if (!file.open(QIODevice::ReadOnly))
                return result;
            result.append(QJsonDocument::fromJson(file.readAll()).object());
        }
    }

    QStringList events() const
    {
        QFile file(QDir(m_out.path()).filePath(QStringLiteral("events.txt")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir m_out;
    QProcess m_process;
    int m_port = 0;
};
