/*
 * Streams one HTTP reply at a time to the listener of receivedBytes(). download() replaces any
 * running reply, passes on bodies with a 2xx status as they arrive and ends in either finished()
 * or networkError(); abort() ends it without a signal.
 */
#include "updatexferhttp.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

UpdateXferHttp::UpdateXferHttp(QObject* parent)
    : IUpdateXfer(parent)
    , m_manager(new QNetworkAccessManager(this))
{
}

void UpdateXferHttp::release()
{
    if (!m_reply)
        return;
    // abort() makes a reply emit finished(), so it is disconnected first; otherwise a cancelled
    // download would report networkError().
    m_reply->disconnect(this);
    m_reply->abort();
    m_reply->deleteLater();
    m_reply = nullptr;
}

void UpdateXferHttp::abort()
{
    release();
}

void UpdateXferHttp::download(const QUrl& url)
{
    release();
    QNetworkRequest request(url);
    request.setTransferTimeout(m_transferTimeoutMs);
    QNetworkReply* reply = m_manager->get(request);
    m_reply = reply;
    connect(reply, &QNetworkReply::downloadProgress, this, &IUpdateXfer::downloadProgress);
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        // An error page is no package: its body is never handed on.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 200 && status < 300)
            Q_EMIT receivedBytes(reply->readAll());
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool ok = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
        // Hands on what is still buffered, so finished() never overtakes the last bytes.
        if (ok && reply->bytesAvailable() > 0)
            Q_EMIT receivedBytes(reply->readAll());
        // Cleared before the signals below, so a slot may call abort() or download() without
        // touching the ended reply.
        m_reply = nullptr;
        reply->disconnect(this);
        reply->deleteLater();
        if (ok) {
            Q_EMIT finished();
        } else {
            qWarning() << "FAIL Update download of" << reply->url() << "ended with status" << status << reply->errorString();
            Q_EMIT networkError();
        }
    });
}
