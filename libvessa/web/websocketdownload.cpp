/*
 * Receives one file over a socket: a JSON header in a text message, then binary messages until the
 * announced size is reached. download() connects three handlers that share one DownloadState, and
 * detach() cuts them all off at the end of the transfer. A message out of order, a bad header or
 * an early disconnect goes through the finish helper and ends in downloadAborted().
 */
#include "websocketdownload.h"

#include <QDebug>
#include <QJsonDocument>
#include <QWebSocket>

#include <memory>

namespace
{

// Made anew by each download() and shared by its handlers, so counts from an earlier transfer
// cannot leak into the next.
struct DownloadState
{
    bool headerReceived = false;
    bool done = false;
    qint64 totalSize = 0;
    qint64 bytesReceived = 0;
};

// Sizes at or above 2^63 cannot be converted to qint64; they are refused like a missing size.
qint64 headerSize(const QJsonObject& header)
{
    const double size = header.value(QStringLiteral("size")).toDouble();
    // The negated test also refuses NaN. A missing or non-numeric size reads as 0 and is refused
    // as well.
    if (!(size > 0) || size >= 9223372036854775808.0)
        return 0;
    // Fractions are cut off: 1.5 becomes 1, while 0.5 becomes 0 and is refused by the caller.
    return qint64(size);
}

} // namespace

WebSocketDownload::WebSocketDownload(QObject* parent)
    : QObject(parent)
{
}

void WebSocketDownload::detach()
{
    // Drops every connection from the socket to this object; m_socket is already null if the
    // socket was deleted.
    if (m_socket)
        QObject::disconnect(m_socket, nullptr, this, nullptr);
    m_socket = nullptr;
}

void WebSocketDownload::download(QWebSocket* socket)
{
    if (!socket)
        return;
    detach();
    m_socket = socket;
    auto state = std::make_shared<DownloadState>();

    // Detaching before any emission keeps a receiver that closes the socket from its slot from
    // causing a second end signal.
    auto finish = [this, state](void (WebSocketDownload::*endSignal)()) {
        state->done = true;
        detach();
        Q_EMIT(this->*endSignal)();
    };

    connect(socket, &QWebSocket::textMessageReceived, this, [state, finish, this](const QString& message) {
        if (state->headerReceived)
            return finish(&WebSocketDownload::downloadAborted);
        const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8());
        if (!document.isObject())
        {
            qDebug().noquote() << "Invalid file header JSON.";
            return finish(&WebSocketDownload::downloadAborted);
        }
        const QJsonObject object = document.object();
        state->totalSize = headerSize(object);
        if (state->totalSize <= 0)
            return finish(&WebSocketDownload::downloadAborted);
        state->headerReceived = true;
        Q_EMIT header(object);
    });

    connect(socket, &QWebSocket::binaryMessageReceived, this, [state, finish, this](const QByteArray& message) {
        if (!state->headerReceived)
            return finish(&WebSocketDownload::downloadAborted);
        QByteArray data = message;
        // With 10 bytes announced and 8 received, a message of 5 is cut to 2 and completes the
        // file. The cast to int is exact because remaining is below data.size() there.
        const qint64 remaining = state->totalSize - state->bytesReceived;
        if (data.size() > remaining)
            data.truncate(int(remaining));
        state->bytesReceived += data.size();
        const bool complete = state->bytesReceived >= state->totalSize;
        if (complete)
        {
            state->done = true;
            detach();
        }
        Q_EMIT binaryData(data);
        // Closing the socket in a binaryData() slot can run finish() right there. The abort has
        // then gone out, and no progress may follow it.
        if (state->done && !complete)
            return; // a receiver ended the transfer from its slot
        Q_EMIT downloadProgress(state->bytesReceived, state->totalSize);
        if (complete)
            Q_EMIT downloadFinished();
    });

    connect(socket, &QWebSocket::disconnected, this, [finish]() { finish(&WebSocketDownload::downloadAborted); });
}
