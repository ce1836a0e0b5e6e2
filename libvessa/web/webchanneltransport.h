#pragma once

#include "vessa_export.h"

#include <QJsonObject>
#include <QPointer>
#include <QWebChannelAbstractTransport>

class QWebSocket;

// Carries WebChannel messages over one WebSocket connection: each message is one JSON object in
// one text message. The transport is a child of its socket and goes with it: the socket's
// disconnect deletes the transport, and the transport's destruction deletes the socket (both
// deferred). Text that is not a JSON object is logged and dropped; the connection stays.
// Made without a socket, it sends and receives nothing.
class VESSA_EXPORT WebChannelTransport : public QWebChannelAbstractTransport
{
    Q_OBJECT

public:
    explicit WebChannelTransport(QWebSocket* socket);
    ~WebChannelTransport() override;

    void sendMessage(const QJsonObject& message) override;

private Q_SLOTS:
    void textMessageReceived(const QString& message);

private:
    QPointer<QWebSocket> m_socket;
};
