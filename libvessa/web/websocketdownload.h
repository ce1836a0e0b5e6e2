#pragma once

#include "vessa_export.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>

class QWebSocket;

// Receiving side of a file transfer over an open QWebSocket: one text message with a JSON
// header object (a number "size" > 0 is required), then the file's bytes as binary messages of
// any length. The transfer is complete once "size" bytes have been counted; bytes of the last
// message beyond "size" are dropped, so binaryData() never carries more than "size" bytes in
// total and downloadProgress() never reports more than the total.
//
// Each download() call ends with exactly one of downloadFinished() or downloadAborted(); after
// it the object is detached from the socket and no further signal follows, a later disconnect
// of the socket included. It never opens, closes or deletes the socket, and never deletes
// itself. Lives on the socket's thread.
class VESSA_EXPORT WebSocketDownload : public QObject
{
    Q_OBJECT

public:
    explicit WebSocketDownload(QObject* parent = nullptr);

    // Attaches to the socket and waits for the header; a null socket does nothing. A socket
    // attached by an earlier call is released first, without a signal.
    void download(QWebSocket* socket);

Q_SIGNALS:
    void header(const QJsonObject& header);
    void binaryData(const QByteArray& data);
    void downloadProgress(qlonglong bytesReceived, qlonglong bytesTotal);
    void downloadFinished();
    void downloadAborted();

private:
    void detach();

    QPointer<QWebSocket> m_socket;
};
