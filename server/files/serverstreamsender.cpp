/*
 * Pumps one file to a client at the pace the connection reports. send locks the channel, builds
 * the header and makes the first sendChunk call; after that, sendReady signals trigger the
 * following ones, and each call restarts the progress timer. Completion, timeout, abort request
 * and disconnect lead to finish, which does its work once, gives the channel back and schedules
 * deletion. m_running records that the frame was begun, which decides whether a failed transfer
 * must also close the connection.
 */
#include "serverstreamsender.h"

#include "dbfile.h"

#include "functions/serverfunction.h"
#include "protocol/protocol.h"
#include "protocol/requestevent.h"
#include "protocol/streamprotocolheader.h"
#include "schema/applicationids.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "session/client.h"
#include "session/session.h"

#include <QDebug>
#include <QTimerEvent>

#include <atomic>

namespace AppServer {

namespace {

// Atomic because senders in different session threads read it. It is read whenever a timer is
// armed, so a running transfer uses a changed value from its next chunk.
std::atomic<int> s_progressTimeout{ServerStreamSender::DefaultProgressTimeout};

} // namespace

void ServerStreamSender::setProgressTimeout(int milliseconds)
{
    s_progressTimeout = milliseconds;
}

int ServerStreamSender::progressTimeout()
{
    return s_progressTimeout;
}

ServerStreamSender::ServerStreamSender(ServerFunction* function, RequestEvent* request,
                                       const QSharedPointer<DbFile>& file)
    : QObject(function)
    , m_request(request)
    , m_function(function)
    , m_file(file)
{
    if (request) {
        m_session = request->session();
        m_requestId = request->id();
    }
    if (Session* session = m_session.data()) {
        // streamAborted is deliberately not tied to the session's sigStreamAborted: that resets
        // the parser of the incoming direction, which a download does not use.
        connect(session, &Session::sigClientDisconnected, this, &ServerStreamSender::abortStream);
        connect(session, &Session::sigAbortStream, this, &ServerStreamSender::onSessionRequestedStreamAbort);
    }
}

ServerStreamSender::~ServerStreamSender()
{
    stopReceiveTimeout();
}

quint64 ServerStreamSender::channelId() const
{
    return quint64(reinterpret_cast<quintptr>(this));
}

bool ServerStreamSender::send()
{
    if (m_running || m_finished)
        return false;
    Session* session = m_session.data();
    Client* client = session ? session->client() : nullptr;
    if (!client) {
        qDebug() << "session invalid" << this;
        m_finished = true;
        deleteLater();
        return false;
    }
    // A refusal leaves without finish, which would unlock a channel this sender never got;
    // streamAborted is not emitted either, so the caller has to look at the return value.
    if (!client->lockChannel(channelId())) {
        qDebug() << "could not lock channel" << this;
        m_finished = true;
        deleteLater();
        return false;
    }

    StreamProtocolHeader::XmlHdr xml;
    xml.requestId = m_requestId;
    if (m_file) {
        m_size = m_file->size();
        PropertyAccess access(session, BundleIds::File, m_file->fileGuid(), PropertyAccess::Local);
        xml.name = access.readValue(PropertyIds::Name).toString();
        xml.format = access.readValue(PropertyIds::FileExtension).toString();
    }
    xml.size = m_size;
    m_header = xml.streamHeader();
    m_remaining = m_size;

    connect(client, &Client::sendReady, this, &ServerStreamSender::sendChunk);
    connect(client, &QObject::destroyed, this, &ServerStreamSender::abortStream);
    sendChunk();
    return true;
}

void ServerStreamSender::sendChunk()
{
    if (m_finished)
        return;
    Session* session = m_session.data();
    Client* client = session ? session->client() : nullptr;
    if (!client) {
        abortStream();
        return;
    }
    resetReceiveTimeout();

    Client::Packet packet;
    packet.type = Protocol::Stream;
    packet.channelId = channelId();
    if (!m_running) {
        // Set before the send, so that a header which fails halfway counts as a begun frame and
        // finish closes the connection.
        m_running = true;
        packet.payload = m_header;
        // The frame covers the stream header and every raw piece that follows it.
        packet.size = m_header.size() + m_size;
        if (client->send(packet) != Client::SendOK) {
            finish(false);
            return;
        }
    }
    if (m_remaining <= 0) {
        finish(true);
        return;
    }
    // With pieces of 65,535 bytes, a file of 150,000 leaves m_remaining at 84,465, then 18,930,
    // then 0; the first piece goes out in the same call as the header.
    QByteArray piece = m_file ? m_file->read() : QByteArray();
    if (piece.isEmpty()) {
        // The file ended (or failed) before its announced size.
        finish(false);
        return;
    }
    // A file that has grown since its size was announced must not run past the end of the frame.
    if (piece.size() > m_remaining)
        piece.truncate(int(m_remaining));
    packet.payload = piece;
    packet.size = 0;
    packet.raw = 1;
    if (client->send(packet) != Client::SendOK) {
        finish(false);
        return;
    }
    m_remaining -= piece.size();
    if (m_remaining == 0)
        finish(true);
}

void ServerStreamSender::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timerId || m_timerId == 0)
        return;
    qDebug() << "FAIL no progress for" << progressTimeout() << "ms" << this;
    Q_EMIT timeout();
    finish(false);
}

void ServerStreamSender::abortStream()
{
    // Keeps finish from aborting a connection that is already gone.
    m_disconnected = true;
    finish(false);
}

void ServerStreamSender::onSessionRequestedStreamAbort(QString requestId)
{
    if (requestId == m_requestId)
        finish(false);
}

void ServerStreamSender::finish(bool complete)
{
    if (m_finished)
        return;
    // Set before the calls below, because aborting the session can signal a disconnect that leads
    // back here.
    m_finished = true;
    stopReceiveTimeout();
    Session* session = m_session.data();
    Client* client = session ? session->client() : nullptr;
    // Frames held back during the transfer go out after the unlock; their sendReady must not reach
    // this sender any more.
    if (client)
        disconnect(client, nullptr, this, nullptr);
    if (!complete && m_running && !m_disconnected && session) {
        // The peer still counts raw bytes up to the announced length: anything sent after a
        // short stream would be taken for file bytes, so the connection ends here, at once (a
        // stalled peer would keep a gracefully closing socket open for good).
        qDebug() << "FAIL download abandoned after" << bytesSent() << "of" << m_size << "bytes" << this;
        session->abort();
    }
    if (client)
        client->unlockChannel(channelId());
    if (!complete)
        Q_EMIT streamAborted();
    deleteLater();
}

void ServerStreamSender::resetReceiveTimeout()
{
    stopReceiveTimeout();
    // The limit covers one gap between chunks, not the whole download: at 3000 ms a transfer may
    // last minutes as long as the connection keeps reporting writes in time.
    m_timerId = startTimer(progressTimeout(), Qt::CoarseTimer);
}

void ServerStreamSender::stopReceiveTimeout()
{
    if (m_timerId != 0) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
}

} // namespace AppServer
