/*
 * Translates between QWebChannel's JSON objects and the text messages of a QWebSocket. Outgoing
 * objects become compact JSON; incoming text is parsed and, when it is an object, emitted through
 * messageReceived together with this transport.
 */
#include "webchanneltransport.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QWebSocket>

WebChannelTransport::WebChannelTransport(QWebSocket* socket)
    : QWebChannelAbstractTransport(socket)
    , m_socket(socket)
{
    if (!socket)
        return;
    connect(socket, &QWebSocket::textMessageReceived, this, &WebChannelTransport::textMessageReceived);
    connect(socket, &QWebSocket::disconnected, this, &QObject::deleteLater);
}

WebChannelTransport::~WebChannelTransport()
{
    // When the socket's own destruction deletes this child, the QPointer is already null, so the
    // dying socket is not touched.
    if (m_socket)
        m_socket->deleteLater();
}

void WebChannelTransport::sendMessage(const QJsonObject& message)
{
    if (!m_socket)
        return;
    m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void WebChannelTransport::textMessageReceived(const QString& message)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        qWarning() << "Failed to parse text message as JSON object:" << message << "Error is:" << error.errorString();
        return;
    }
    // Valid JSON can still be an array such as [1,2].
    if (!document.isObject()) {
        qWarning() << "Received JSON message that is not an object: " << message;
        return;
    }
    Q_EMIT messageReceived(document.object(), this);
}
