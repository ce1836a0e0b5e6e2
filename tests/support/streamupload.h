#pragma once

// The upload of one file as the stream of a request (the id the open request was sent with)
// over a connection. The sender and its file are made in the connection's thread, where they
// live and where the sender deletes both once it ends; its end is taken queued into the thread
// that made the upload. Header-only and without Q_OBJECT.

#include "connection/clientstreamsender.h"
#include "session/client.h"

#include <QFile>
#include <QMetaObject>
#include <QObject>
#include <QTest>

#include <functional>

class StreamUpload
{
public:
    // A file not yet open and without parent, made in the connection's thread.
    using FileMaker = std::function<QFile*()>;

    // Starts sending the file that makeFile gives, opened for reading.
    StreamUpload(AppServer::Client* connection, const QString& requestId, const FileMaker& makeFile)
    {
        AppServer::ClientStreamSender* sender = nullptr;
        QMetaObject::invokeMethod(
            connection,
            [&] {
                QFile* file = makeFile();
                file->open(QIODevice::ReadOnly);
                sender = new AppServer::ClientStreamSender(requestId, connection, file);
            },
            Qt::BlockingQueuedConnection);
        QObject::connect(sender, &AppServer::ClientStreamSender::sigDone, &m_context, [this] { m_ended = true; });
        QObject::connect(sender, &AppServer::ClientStreamSender::sigIncomplete, &m_context, [this] { m_ended = true; });
        sender->send();
    }

    // Starts sending the file at path.
    StreamUpload(AppServer::Client* connection, const QString& requestId, const QString& path)
        : StreamUpload(connection, requestId, [path] { return new QFile(path); })
    {
    }

    // Whether the sender has ended, every byte handed to the connection or not, within
    // timeoutMs, the event loop running meanwhile. The server's answer is not awaited.
    bool waitForEnd(int timeoutMs)
    {
        return QTest::qWaitFor([this] { return m_ended; }, timeoutMs);
    }

private:
    Q_DISABLE_COPY(StreamUpload)

    QObject m_context;
    bool m_ended = false;
};
