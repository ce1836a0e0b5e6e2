#include "cloudhandshake.h"

#include "foundation/asyncresult.h"
#include "session/client.h"
#include "session/session.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMutex>
#include <QMutexLocker>
#include <QTimer>

const QString CloudHandshake::AcceptedStatus = QStringLiteral("accepted");

// What the hook and this object share. owner is read and cleared under the mutex; the rest
// belongs to the connection's thread.
struct CloudHandshake::Link
{
    QMutex mutex;
    CloudHandshake* owner = nullptr;

    QByteArray buffer;
    QPointer<AppServer::Session> session;
    bool installed = false;

    // Connection's thread. Clears the hook when it is still ours; the running hook is a copy
    // that the session holds for the call, so nothing it uses goes away here.
    void uninstall()
    {
        if (installed && session)
            session->setRawDataHook({});
        installed = false;
    }

    // Connection's thread, mutex held: hands the decision to the owner's thread.
    void report(const QJsonObject& answer, const QString& error)
    {
        CloudHandshake* target = owner;
        owner = nullptr;
        if (target) {
            QMetaObject::invokeMethod(
                target, [target, answer, error] { target->decide(answer, error); }, Qt::QueuedConnection);
        }
    }

    // The hook: whether the bytes were the proxy's (consumed) or belong to the protocol.
    bool consume(const QByteArray& bytes)
    {
        QMutexLocker locker(&mutex);
        if (!owner) {
            // Nobody waits for an answer any more: what follows is the protocol's.
            uninstall();
            return false;
        }
        qDebug().noquote() << "OK Received handshake" << bytes.size() << "bytes";
        buffer.append(bytes);
        if (buffer.size() > MaxAnswerBytes) {
            qDebug().noquote() << "FAIL Invalid handshake response size" << buffer.size();
            report({}, QStringLiteral("Invalid handshake response size"));
            uninstall();
            return true;
        }
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(buffer, &parseError);
        if (parseError.error != QJsonParseError::NoError)
            return true;
        qDebug().noquote() << "OK Handshake response" << document.toJson(QJsonDocument::Compact);
        const QJsonObject answer = document.object();
        if (answer.value(QStringLiteral("status")).toString() != AcceptedStatus) {
            qDebug().noquote() << "FAIL Invalid handshake data";
            report({}, QStringLiteral("Invalid handshake data"));
        } else {
            report(answer, QString());
        }
        uninstall();
        return true;
    }
};

CloudHandshake::CloudHandshake(AppServer::Client* connection, QObject* resultParent, QObject* parent)
    : QObject(parent)
    , m_connection(connection)
    , m_resultParent(resultParent)
    , m_link(std::make_shared<Link>())
{
}

CloudHandshake::~CloudHandshake()
{
    {
        QMutexLocker locker(&m_link->mutex);
        m_link->owner = nullptr;
    }
    removeHook();
}

AsyncResult* CloudHandshake::start(const QString& cloudUsername, int timeoutMs)
{
    m_result = new AsyncResult(m_resultParent);
    AppServer::Client* connection = m_connection;
    if (!connection || connection->connectionState() != AppServer::Client::ConnectionState::Connected) {
        finish();
        return m_result;
    }
    qDebug().noquote() << "Cloud handshake on" << connection;
    {
        QMutexLocker locker(&m_link->mutex);
        m_link->owner = this;
    }
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &CloudHandshake::onTimeout);

    // Both posted into the connection's thread in this order: the hook is in place before the
    // request leaves, so no answer can slip past it.
    const std::shared_ptr<Link> link = m_link;
    QMetaObject::invokeMethod(
        connection,
        [connection, link] {
            AppServer::Session* session = connection->session();
            if (!session)
                return;
            link->session = session;
            link->installed = true;
            session->setRawDataHook([link](const QByteArray& bytes) { return link->consume(bytes); });
        },
        Qt::QueuedConnection);
    const QJsonObject request{ { QStringLiteral("account"), cloudUsername } };
    connection->sendRaw(QJsonDocument(request).toJson(QJsonDocument::Indented));
    m_timer->start(timeoutMs);
    return m_result;
}

void CloudHandshake::decide(const QJsonObject& answer, const QString& error)
{
    if (m_finished)
        return;
    if (error.isEmpty()) {
        m_result->setJsonResult(answer);
        m_result->setSuccess();
    } else {
        m_result->setError(error);
    }
    finish();
}

void CloudHandshake::onTimeout()
{
    if (m_finished)
        return;
    {
        QMutexLocker locker(&m_link->mutex);
        m_link->owner = nullptr;
    }
    removeHook();
    m_result->setError(QStringLiteral("Timeout"));
    qDebug().noquote() << "FAIL Handshake timeout";
    finish();
}

void CloudHandshake::finish()
{
    m_finished = true;
    if (m_timer)
        m_timer->stop();
    m_result->setFinished();
    deleteLater();
}

void CloudHandshake::removeHook()
{
    if (!m_connection)
        return;
    const std::shared_ptr<Link> link = m_link;
    QMetaObject::invokeMethod(m_connection.data(), [link] { link->uninstall(); }, Qt::QueuedConnection);
}
