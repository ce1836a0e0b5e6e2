#pragma once

#include "vessa_export.h"

#include <QElapsedTimer>
#include <QObject>

class QTimer;
class QWebSocket;

// Keeps a QWebSocket connection alive and detects a dead peer.
//
// Attach one right after creating the socket: the keep-alive becomes the socket's child and
// lives exactly as long as the socket, in the socket's thread (all handlers run there). On
// every tick it looks at the silence since the last traffic; once the silence reaches the
// silence limit it first only forgets the traffic and counts again, then sends an empty ping,
// and when no pong (nor any other frame) arrives within a further silence limit it closes the
// socket with code 1000 and an empty reason. The owner learns of that through the socket's own
// disconnected(). A socket that has had no traffic at all is never pinged.
//
// With the defaults (2 s tick, 5 s limit) a ping goes out 11 to 13 s after the last traffic
// and a dead peer is dropped about 6 s after that.
class VESSA_EXPORT KeepAliveWebSocket : public QObject
{
    Q_OBJECT

public:
    enum State {
        Idle = 0,
        BytesReceived = 1,
        BytesSent = 2,
        WaitingForPong = 3,
        WaitingForPongBytesWritten = 4,
    };
    Q_ENUM(State)

    // Period of the tick in ms.
    static constexpr int DefaultTickInterval = 2000;
    // Silence in ms after which a tick acts; a silence one ms shorter is still ignored.
    static constexpr int DefaultSilenceLimit = 5000;

    // A null socket makes the object delete itself on the next turn of the event loop and do
    // nothing else. Otherwise the tick starts at once, whatever state the socket is in.
    explicit KeepAliveWebSocket(QWebSocket* socket);

    State state() const { return m_state; }
    // Sets the state and restarts the silence count.
    void setState(KeepAliveWebSocket::State state);

    // When set, each ping sent and each pong received writes a debug line. Off by default.
    bool isVerbose() const { return m_verbose; }
    void setVerbose(bool verbose) { m_verbose = verbose; }

    // Both take effect at once, also on a running tick. Values below 1 ms are raised to 1.
    int tickInterval() const;
    void setTickInterval(int ms);
    int silenceLimit() const { return m_silenceLimit; }
    void setSilenceLimit(int ms);

public Q_SLOTS:
    void onTick();

private Q_SLOTS:
    void onFrameReceived();
    void onPong(quint64 elapsedTime, const QByteArray& payload);
    void onBytesWritten();
    void onDisconnected();
    void onConnected();

private:
    // Milliseconds since the last restart; 0 while nothing has happened yet.
    qint64 silence() const;

    QTimer* m_tickTimer = nullptr;
    QElapsedTimer m_lastActivity;
    State m_state = Idle;
    bool m_verbose = false;
    int m_silenceLimit = DefaultSilenceLimit;
};
