#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QWebChannel;
class WebChannelClientWrapper;
class WebSocketServer;

// The WebChannel through which the program's web views read the objects backends publish: a
// plain WebSocket server on 127.0.0.1 at the first free port of a range, reachable only under a
// random path made at each start. Any local process or browser page could otherwise read the
// published objects: a client without the path is closed at once, one whose Origin is an
// http(s) page is refused during the handshake.
//
// GUI thread only.
class WebChannelHost : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 FirstPort = 5000;
    static constexpr quint16 LastPort = 5999; // inclusive

    explicit WebChannelHost(QObject* parent = nullptr);
    ~WebChannelHost() override;

    // Listens on the first port of [firstPort, lastPort] that can be bound, with a new path;
    // false (nothing left running) when none can. Does nothing while running.
    bool start(quint16 firstPort = FirstPort, quint16 lastPort = LastPort);
    // Closes the server and drops the channel with its clients; nothing while stopped.
    void stop();

    bool isRunning() const;
    // "ws://127.0.0.1:<port>/<token>" while running, else empty.
    QString url() const;
    // Null while stopped.
    QWebChannel* channel() const;

private:
    QPointer<WebSocketServer> m_server;
    QPointer<WebChannelClientWrapper> m_wrapper;
    QPointer<QWebChannel> m_channel;
    QString m_token;
};
