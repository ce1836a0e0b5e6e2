/*
 * Sends a file over a WebSocket as a chain of events instead of a loop: upload() opens the file,
 * connects to the socket and sends the header, and each bytesWritten then sends one chunk. The
 * progress lives in an UploadState shared by the connected lambdas, which keep it alive between
 * notifications. Every end after a successful open passes through finish.
 */
#include "websocketupload.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>

#include <memory>

namespace
{

struct UploadState
{
    std::unique_ptr<QFile> file;
    qint64 totalSize = 0;
    qint64 bytesSent = 0;
    bool done = false;
};

} // namespace

WebSocketUpload::WebSocketUpload(QObject* parent)
    : QObject(parent)
{
    qDebug().noquote() << "WebSocketUpload::WebSocketUpload(QObject *)";
}

WebSocketUpload::~WebSocketUpload()
{
    qDebug().noquote() << "virtual WebSocketUpload::~WebSocketUpload()";
}

void WebSocketUpload::detach()
{
    if (m_socket)
        QObject::disconnect(m_socket, nullptr, this, nullptr);
    m_socket = nullptr;
}

void WebSocketUpload::upload(QWebSocket* socket, const QString& name, const QString& filePath)
{
    qDebug().noquote() << "Uploading" << filePath << "void WebSocketUpload::upload(QWebSocket *, QString, QString)";
    // Tested before detach(), so a null socket leaves a running transfer alone.
    if (!socket)
        return;
    detach();

    auto state = std::make_shared<UploadState>();
    state->file = std::make_unique<QFile>(filePath);
    if (!state->file->open(QIODevice::ReadOnly))
    {
        Q_EMIT fileOpenError(filePath);
        return;
    }
    state->totalSize = state->file->size();
    m_socket = socket;

    // The file is released as soon as the transfer ends, not when the connections go.
    auto finish = [this, state](void (WebSocketUpload::*endSignal)()) {
        // The signal comes last, when the file is released and the socket detached, so a slot may
        // call upload() again on this object.
        state->done = true;
        state->file.reset();
        detach();
        Q_EMIT(this->*endSignal)();
    };
    auto abort = [finish]() {
        qDebug().noquote() << "Upload aborted.";
        finish(&WebSocketUpload::uploadAborted);
    };

    connect(socket, &QWebSocket::disconnected, this, abort);

    QPointer<QWebSocket> socketGuard(socket);
    connect(socket, &QWebSocket::bytesWritten, this, [this, state, socketGuard, finish, abort]() {
        if (!socketGuard || state->done)
            return;
        // Example: 70000 bytes go out as 32768, 32768 and 4464; the next notification finds 0
        // wanted and finishes. An empty file finishes on the header's notification.
        const qint64 wanted = qMin(MaxChunkSize, state->totalSize - state->bytesSent);
        if (wanted <= 0)
        {
            qDebug().noquote() << QStringLiteral("Upload of %1 Bytes finished.").arg(state->bytesSent);
            return finish(&WebSocketUpload::uploadFinished);
        }
        const QByteArray chunk = state->file->read(wanted);
        if (chunk.isEmpty())
        {
            qDebug().noquote() << "FAIL Reading" << state->file->fileName() << "after" << state->bytesSent << "of"
                               << state->totalSize << "Bytes:" << state->file->errorString();
            return abort();
        }
        if (socketGuard->sendBinaryMessage(chunk) < chunk.size())
            return abort();
        state->bytesSent += chunk.size();
        Q_EMIT uploadProgress(state->bytesSent, state->totalSize);
    });

    // The header is sent after the connections are made, because its own bytesWritten starts the
    // first chunk.
    const QJsonObject header{{QStringLiteral("name"), name}, {QStringLiteral("size"), state->totalSize}};
    // The socket's return value counts bytes, hence the comparison with the UTF-8 size below: "ü"
    // is one character but two bytes.
    const QString text = QString::fromUtf8(QJsonDocument(header).toJson(QJsonDocument::Compact));
    // A socket that is not connected takes nothing and would never report a write.
    if (socket->sendTextMessage(text) < text.toUtf8().size())
        abort();
}
