#pragma once

#include "iupdatexfer.h"

#include <QPointer>

class QNetworkAccessManager;
class QNetworkReply;

// Download over HTTP or HTTPS: one GET through the transport's own manager, one receivedBytes()
// per readyRead in order, finished() after the last. A reply that ends with an error (a status
// other than 2xx included, or no traffic within the transfer time-out) reports networkError().
class UpdateXferHttp : public IUpdateXfer
{
    Q_OBJECT

public:
    // Silence in ms after which a transfer is given up.
    static constexpr int DefaultTransferTimeoutMs = 30000;

    explicit UpdateXferHttp(QObject* parent);

    void download(const QUrl& url) override;
    void abort() override;

    void setTransferTimeoutMs(int ms) { m_transferTimeoutMs = ms; }

private:
    void release();

    QNetworkAccessManager* m_manager;
    QPointer<QNetworkReply> m_reply;
    int m_transferTimeoutMs = DefaultTransferTimeoutMs;
};
