#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>

namespace AppServer {

class DbFile;
class RequestEvent;
class ServerFunction;
class Session;

// The server end of one download: writes a stored file to the requesting connection as one
// stream frame (the frame header announces the stream header plus the file's size; then the
// stream header with name, size, format and request id; then the file's bytes as raw pieces of
// at most 65,535 bytes), one piece per report that the connection wrote bytes. For the whole
// transfer it holds the connection's channel lock, so nothing is interleaved: responses and
// pushes that fall due meanwhile are held by the connection and sent after the stream.
//
// A download that cannot deliver every announced byte (no progress for the progress timeout,
// the file ends or fails early, an abort request for the request id) closes the connection: the
// peer's parser counts raw bytes up to the announced length, so any frame sent after a short
// stream would be read as file bytes. A disconnect just ends the transfer.
//
// Lives in its session's thread; its QObject parent is the server function of the request. It
// deletes itself (deferred) when the transfer has ended or was refused.
class ServerStreamSender : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultProgressTimeout = 3000; // ms
    static constexpr int ChunkSize = 65535;

    // The progress timeout of transfers started afterwards (process-wide); tests shorten it.
    static void setProgressTimeout(int milliseconds);
    static int progressTimeout();

    // file is a read handle (openRead) or null (an empty stream is sent).
    ServerStreamSender(ServerFunction* function, RequestEvent* request, const QSharedPointer<DbFile>& file);
    ~ServerStreamSender() override;

    QString requestId() const { return m_requestId; }
    // The id under which the sender locks the channel: its own address.
    quint64 channelId() const;
    // Bytes of the file handed to the connection so far.
    qint64 bytesSent() const { return m_size - m_remaining; }

    // Starts the transfer. False when nothing was sent: the session or its connection is gone
    // ("session invalid") or another transfer holds the channel ("could not lock channel"); the
    // sender then deletes itself.
    bool send();

    void resetReceiveTimeout();
    void stopReceiveTimeout();

Q_SIGNALS:
    void timeout();
    void streamAborted();

public Q_SLOTS:
    // The client disconnected.
    void abortStream();
    void onSessionRequestedStreamAbort(QString requestId);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void sendChunk();
    // Ends the transfer once; complete: every announced byte was handed to the connection.
    void finish(bool complete);

    QPointer<RequestEvent> m_request;
    QPointer<ServerFunction> m_function;
    QString m_requestId;
    QPointer<Session> m_session;
    QSharedPointer<DbFile> m_file;
    int m_timerId = 0;
    QByteArray m_header;
    qint64 m_size = 0;
    qint64 m_remaining = 0;
    bool m_running = false;
    bool m_finished = false;
    bool m_disconnected = false;
};

} // namespace AppServer
