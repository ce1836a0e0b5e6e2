#pragma once

#include "vessa_export.h"

#include <QObject>
#include <QPointer>

class QWebSocket;

// Sending side of a file transfer over an open QWebSocket: first a text message with the
// compact JSON header {"name": <name>, "size": <file size>}, then the file's bytes as binary
// messages of at most MaxChunkSize bytes. Each bytesWritten notification of the socket (the
// header's included) sends the next message; nothing else paces the transfer.
//
// Exactly "size" bytes are sent: bytes a file gains after it was opened are left out, and a file
// that ends early (shrunk or unreadable) aborts the upload instead of finishing it, since the
// receiver would wait for the missing bytes forever. A socket that is not connected aborts at
// once. Each upload() call ends with one of fileOpenError(), uploadFinished() or
// uploadAborted(); afterwards the object is detached from the socket. It never opens, closes or
// deletes the socket, and never deletes itself. Lives on the socket's thread.
class VESSA_EXPORT WebSocketUpload : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 MaxChunkSize = 32768;

    explicit WebSocketUpload(QObject* parent = nullptr);
    ~WebSocketUpload() override;

    // Sends the file at filePath under name; a null socket sends nothing and signals nothing.
    // A socket attached by an earlier call is released first, without a signal.
    void upload(QWebSocket* socket, const QString& name, const QString& filePath);

Q_SIGNALS:
    void fileOpenError(const QString& filePath);
    void uploadProgress(qlonglong bytesSent, qlonglong bytesTotal);
    void uploadFinished();
    void uploadAborted();

private:
    void detach();

    QPointer<QWebSocket> m_socket;
};
