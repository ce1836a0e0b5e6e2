/*
 * Runs one version query at a time, on a socket made anew for each check. Connecting sends the
 * query, and the first text message ends the check. A single timer covers the whole span from
 * open() to the answer, and m_socket points to the socket of the latest check until that is
 * deleted.
 */
#include "checkupdateswebsocket.h"

#include "web/keepalivewebsocket.h"

#include <QDebug>
#include <QJsonDocument>
#include <QSysInfo>
#include <QTimer>
#include <QWebSocket>

CheckUpdatesWebSocket::CheckUpdatesWebSocket(QObject* parent)
    : IUpdateCheck(parent)
    , m_timeout(new QTimer(this))
{
    m_timeout->setSingleShot(true);
    connect(m_timeout, &QTimer::timeout, this, &CheckUpdatesWebSocket::onTimeout);
}

QJsonObject CheckUpdatesWebSocket::versionQuery(const QString& accountName)
{
    // On Linux productType() would name the distribution, such as "ubuntu", so the kernel name is
    // sent and all distributions ask as "linux". Elsewhere the two fields differ, for example
    // "winnt" and "windows".
    const QString kernel = QSysInfo::kernelType();
    return QJsonObject{
        { QStringLiteral("account"), accountName },
        { QStringLiteral("kernelType"), kernel },
        { QStringLiteral("productType"), kernel == QLatin1String("linux") ? kernel : QSysInfo::productType() },
        { QStringLiteral("cpuArchitecture"), QSysInfo::currentCpuArchitecture() },
    };
}

void CheckUpdatesWebSocket::checkForUpdates(const QUrl& serverUrl, const QString& accountName)
{
    QUrl url = serverUrl;
    // Replaces whatever path serverUrl carries; scheme, host and port stay.
    url.setPath(QStringLiteral("/proxy/updater/version"));
    qDebug() << "Checking for updates at" << url;

    if (m_socket) {
        // A check still running is replaced; its socket reports nothing more.
        m_socket->disconnect(this);
        // abort() can emit disconnected() at once, so the signals have to be cut before it;
        // otherwise the replaced check would still report a failure.
        m_socket->abort();
        m_socket->deleteLater();
    }
    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::Version13, this);
    m_socket = socket;
    new KeepAliveWebSocket(socket);

    connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            [this, socket](QAbstractSocket::SocketError error) {
                qDebug() << "Socket error" << error << "while checking for updates.";
                if (error == QAbstractSocket::UnknownSocketError)
                    return;
                // This may run the disconnected handler below, which reports too, so one error can
                // give two reports.
                socket->abort();
                m_timeout->stop();
                Q_EMIT updateServerNotReachable();
            });
    // Deleting the socket also resets m_socket to null, so the next check finds nothing to
    // replace.
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        qDebug().nospace() << "Update connection closed (receivedVersionInfo = " << m_receivedVersionInfo << ")";
        m_timeout->stop();
        if (!m_receivedVersionInfo)
            Q_EMIT updateServerNotReachable();
        socket->deleteLater();
    });
    connect(socket, &QWebSocket::connected, this, [socket, accountName] {
        const QJsonObject query = versionQuery(accountName);
        qDebug() << "Sending version query" << query;
        socket->sendTextMessage(QString::fromUtf8(QJsonDocument(query).toJson(QJsonDocument::Indented)));
    });
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& message) {
        // Only the first message counts.
        socket->disconnect(this, nullptr);
        // Cutting the signals also removed the handler that deletes the socket, so deletion is
        // connected again, with the socket itself as receiver. The close() below then reports no
        // failure.
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        m_timeout->stop();
        const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8());
        if (document.isObject()) {
            m_receivedVersionInfo = true;
            Q_EMIT versionInfo(document.object());
        } else {
            qDebug() << "updateServerNotReachable";
            Q_EMIT updateServerNotReachable();
        }
        socket->close(QWebSocketProtocol::CloseCodeNormal);
    });
    connect(socket, &QWebSocket::sslErrors, this, [url, socket](const QList<QSslError>& errors) {
        // Without ignoreSslErrors() the handshake fails, so for other hosts the check ends as
        // unreachable.
        if (url.host() == QLatin1String("localhost")) {
            socket->ignoreSslErrors();
            return;
        }
        qWarning() << "FAIL CheckUpdatesWebSocket::checkForUpdates SSL errors" << errors;
    });

    // The flag and the timer are set before open(), so they belong to this check when its first
    // signal arrives. A changed time-out takes effect here, with the next check.
    m_receivedVersionInfo = false;
    m_timeout->start(m_timeoutMs);
    socket->open(url);
}

// Cuts the signals before aborting, so a time-out gives a single report.
void CheckUpdatesWebSocket::onTimeout()
{
    qWarning() << "FAIL No answer from the update server within" << m_timeoutMs << "ms";
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
    }
    Q_EMIT updateServerNotReachable();
}
