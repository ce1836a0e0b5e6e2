/*
 * Runs a small state machine from the socket's signals and a repeating timer. Frames, pongs and
 * written bytes set a state and restart the silence clock, and onTick() acts only once that clock
 * reaches the limit. A quiet socket then moves from traffic to Idle, to a ping, to being closed.
 */
#include "keepalivewebsocket.h"

#include <QDateTime>
#include <QDebug>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>

KeepAliveWebSocket::KeepAliveWebSocket(QWebSocket* socket)
    : QObject(socket)
{
    if (!socket) {
        deleteLater();
        return;
    }
    m_tickTimer = new QTimer(this);
    m_tickTimer->setInterval(DefaultTickInterval);
    connect(m_tickTimer, &QTimer::timeout, this, &KeepAliveWebSocket::onTick);
    connect(socket, &QWebSocket::textFrameReceived, this, &KeepAliveWebSocket::onFrameReceived);
    connect(socket, &QWebSocket::binaryFrameReceived, this, &KeepAliveWebSocket::onFrameReceived);
    connect(socket, &QWebSocket::pong, this, &KeepAliveWebSocket::onPong);
    connect(socket, &QWebSocket::bytesWritten, this, &KeepAliveWebSocket::onBytesWritten);
    connect(socket, &QWebSocket::disconnected, this, &KeepAliveWebSocket::onDisconnected);
    connect(socket, &QWebSocket::connected, this, &KeepAliveWebSocket::onConnected);
    m_tickTimer->start();
}

// Restarts the clock even when the state stays the same, so each call grants one more full silence
// limit.
void KeepAliveWebSocket::setState(KeepAliveWebSocket::State state)
{
    m_state = state;
    m_lastActivity.start();
}

int KeepAliveWebSocket::tickInterval() const
{
    return m_tickTimer ? m_tickTimer->interval() : DefaultTickInterval;
}

void KeepAliveWebSocket::setTickInterval(int ms)
{
    if (m_tickTimer)
        m_tickTimer->setInterval(std::max(1, ms));
}

void KeepAliveWebSocket::setSilenceLimit(int ms)
{
    // With a limit of 0, the 0 that silence() returns before the first traffic would pass the test
    // in onTick() and get an unused socket pinged.
    m_silenceLimit = std::max(1, ms);
}

qint64 KeepAliveWebSocket::silence() const
{
    return m_lastActivity.isValid() ? m_lastActivity.elapsed() : 0;
}

void KeepAliveWebSocket::onTick()
{
    auto* socket = qobject_cast<QWebSocket*>(parent());
    if (!socket || silence() < m_silenceLimit)
        return;

    // With the defaults, ticks at even seconds and the last traffic at 0 s, the tick at 6 s goes
    // to Idle, the one at 12 s pings and the one at 18 s closes.
    switch (m_state) {
    case BytesReceived:
    case BytesSent:
        // Traffic ended a while ago: count the silence again from here before pinging.
        setState(Idle);
        break;
    case Idle:
        if (m_verbose)
            qDebug().noquote() << "PING" << this << Q_FUNC_INFO;
        // Set before the ping, so that a bytesWritten caused by it already finds a waiting state.
        setState(WaitingForPong);
        socket->ping(QByteArray());
        break;
    case WaitingForPong:
    case WaitingForPongBytesWritten:
        qDebug().noquote() << QDateTime::currentDateTime()
                           << "Client did not respond to PING. Closing connection.";
        m_tickTimer->stop();
        socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
        break;
    }
}

void KeepAliveWebSocket::onFrameReceived()
{
    setState(BytesReceived);
}

void KeepAliveWebSocket::onPong(quint64 elapsedTime, const QByteArray& payload)
{
    Q_UNUSED(elapsedTime)
    Q_UNUSED(payload)
    if (m_verbose)
        qDebug().noquote() << "PONG" << this << Q_FUNC_INFO;
    // Idle rather than BytesReceived: the next ping then needs one silence limit, not two.
    setState(Idle);
}

void KeepAliveWebSocket::onBytesWritten()
{
    // The ping's own bytes are written too; they must not end the wait for the pong.
    const bool waiting = m_state == WaitingForPong || m_state == WaitingForPongBytesWritten;
    setState(waiting ? WaitingForPongBytesWritten : BytesSent);
}

void KeepAliveWebSocket::onDisconnected()
{
    m_tickTimer->stop();
    setState(Idle);
}

void KeepAliveWebSocket::onConnected()
{
    if (!m_tickTimer->isActive())
        m_tickTimer->start();
}
