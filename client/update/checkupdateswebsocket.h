#pragma once

#include "iupdatecheck.h"

#include <QPointer>

class QTimer;
class QWebSocket;

// The version query over a WebSocket: connects to the server URL with the path
// "/proxy/updater/version", sends {"account", "kernelType", "productType", "cpuArchitecture"} as
// one text message and takes the first text message as the answer. A socket error, a connection
// closed without an answer, an answer that is no JSON object, or no answer within the time-out
// report updateServerNotReachable(). TLS errors are ignored for the host "localhost" only.
class CheckUpdatesWebSocket : public IUpdateCheck
{
    Q_OBJECT

public:
    // How long one check may take from opening the socket to the answer.
    static constexpr int DefaultTimeoutMs = 30000;

    explicit CheckUpdatesWebSocket(QObject* parent);

    void checkForUpdates(const QUrl& serverUrl, const QString& accountName) override;

    int timeoutMs() const { return m_timeoutMs; }
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

    // The query for accountName as sent.
    static QJsonObject versionQuery(const QString& accountName);

private:
    void onTimeout();

    bool m_receivedVersionInfo = false;
    int m_timeoutMs = DefaultTimeoutMs;
    QPointer<QWebSocket> m_socket;
    QTimer* m_timeout = nullptr;
};
