#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

class QFile;

namespace AppServer {

class Client;

// Uploads one open file as a single stream frame over a Client: one 12-byte frame header and the
// stream header (size = file size, requestId), then the file as raw chunks of at most
// ChunkSize bytes, one chunk per write report of the connection. While it sends it holds the
// connection's channel lock, so nothing interleaves with its chunks (ordinary traffic waits).
//
// Exactly one outcome: sigDone when every byte was handed to the connection (the server's
// answer is not awaited), otherwise sigIncomplete (lock refused, connection refused a write,
// read failure or early end of file, disconnect, Client destroyed, abort()). The sender then
// releases the lock and deletes itself (deferred) together with the file.
//
// Lives in the thread that creates it (the connection's thread); send() and abort() may be
// called from any thread.
class ClientStreamSender : public QObject
{
    Q_OBJECT
    Q_PROPERTY(quint64 xferTotal READ xferTotal NOTIFY xferTotalChanged)
    Q_PROPERTY(quint64 xferDone READ xferDone NOTIFY xferDoneChanged)

public:
    static constexpr int ChunkSize = 65535;

    // No parent. file must be open for reading; it becomes the sender's child. client is not
    // owned and may go first.
    ClientStreamSender(const QString& requestId, Client* client, QFile* file);
    ~ClientStreamSender() override;

    QString requestId() const { return m_requestId; }
    // The file size once sending has started; 0 before.
    quint64 xferTotal() const { return m_xferTotal; }
    // Bytes handed to the connection so far.
    quint64 xferDone() const { return m_xferDone; }
    // FNV-1a 64 of the bytes handed to the connection so far (the offset basis before any), so
    // that the sender can compare it with the server's content hash of the stored file.
    quint64 hashValue() const { return m_hashValue; }
    // The id under which the sender locks the channel and sends: its own address.
    quint64 channelId() const;

Q_SIGNALS:
    void sigDone();
    void sigIncomplete();
    void xferTotalChanged();
    void xferDoneChanged();

public Q_SLOTS:
    // Any thread.
    void send();
    void abort();

private:
    void asyncSend();
    void asyncAbort();
    void sendNextChunk();
    // Ends the transfer once: drops the connections from the client, unlocks, reports the
    // outcome and deletes the sender later.
    void finish(bool complete);

    QString m_requestId;
    quint64 m_xferTotal = 0;
    quint64 m_xferDone = 0;
    quint64 m_hashValue = 0xcbf29ce484222325ULL;
    QPointer<Client> m_client;
    QPointer<QFile> m_file;
    qint64 m_remaining = 0;
    QByteArray m_chunk;
    bool m_finished = false;
};

} // namespace AppServer
