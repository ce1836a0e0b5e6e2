/*
 * Sends one file over a Client as a stream: a header frame first, then chunks, each triggered by
 * the Client's sendReady signal, so that at most one chunk is read per report. All work runs
 * through the event loop of the sender's thread. Each ending, good or bad, goes through finish(),
 * which emits one closing signal and schedules deletion, so a sender serves for one transfer.
 */
#include "clientstreamsender.h"

#include "protocol/protocol.h"
#include "protocol/streamprotocolheader.h"
#include "session/client.h"

#include <QDebug>
#include <QFile>
#include <QMetaObject>

#include <algorithm>
#include <utility>

namespace AppServer {

// Takes the file over as a child. A null file is accepted and makes the transfer end with
// sigIncomplete.
ClientStreamSender::ClientStreamSender(const QString& requestId, Client* client, QFile* file)
    : m_requestId(requestId)
    , m_client(client)
    , m_file(file)
{
    if (file)
        file->setParent(this);
}

ClientStreamSender::~ClientStreamSender() = default;

// The object's address serves as the id, so two senders alive at the same time cannot share a
// channel.
quint64 ClientStreamSender::channelId() const
{
    return quint64(reinterpret_cast<quintptr>(this));
}

void ClientStreamSender::send()
{
    QMetaObject::invokeMethod(this, [this] { asyncSend(); }, Qt::QueuedConnection);
}

void ClientStreamSender::abort()
{
    QMetaObject::invokeMethod(this, [this] { asyncAbort(); }, Qt::QueuedConnection);
}

void ClientStreamSender::asyncSend()
{
    if (m_finished)
        return;
    Client* client = m_client.data();
    if (!client || !client->lockChannel(channelId())) {
        qDebug() << "could not lock channel" << this;
        finish(false);
        return;
    }
    if (!m_file) {
        finish(false);
        return;
    }
    const qint64 fileSize = m_file->size();
    m_remaining = fileSize;
    // Connected before the header is sent, because sendNextChunk() has no other trigger and would
    // miss an early report.
    connect(client, &Client::sendReady, this, &ClientStreamSender::sendNextChunk);
    // Without these a lost connection would leave the sender waiting for write reports that
    // never come.
    connect(client, &Client::sigDisconnected, this, [this] { finish(false); });
    connect(client, &QObject::destroyed, this, [this] { finish(false); });

    StreamProtocolHeader::XmlHdr xml;
    xml.size = fileSize;
    xml.requestId = m_requestId;
    // With a header of 200 bytes and a file of 1000, packet.size is 1200 while the payload holds
    // just the 200.
    Client::Packet packet;
    packet.payload = xml.streamHeader();
    packet.type = Protocol::Stream;
    // The frame covers the stream header and every chunk that follows it.
    packet.size = packet.payload.size() + fileSize;
    packet.channelId = channelId();
    if (client->send(packet) != Client::SendOK) {
        finish(false);
        return;
    }

    m_xferTotal = quint64(fileSize);
    Q_EMIT xferTotalChanged();
    m_chunk.resize(ChunkSize);
}

// If ChunkSize were 1000, a file of 2500 bytes would take three calls: 1000, 1000 and 500.
void ClientStreamSender::sendNextChunk()
{
    if (m_finished)
        return;
    // An empty file ends here on the first report, with 0 of 0 bytes done, and so emits sigDone.
    if (m_remaining == 0 || !m_client || !m_file) {
        m_remaining = 0;
        finish(true);
        return;
    }
    const qint64 wanted = std::min<qint64>(m_remaining, ChunkSize);
    m_chunk.resize(int(wanted));
    const qint64 got = m_file->read(m_chunk.data(), wanted);
    // A read error or a file that has shrunk also lands here; finish() then finds fewer bytes done
    // than announced and emits sigIncomplete.
    if (got <= 0) {
        m_remaining = 0;
        finish(true);
        return;
    }
    // A short read sends what it got; the rest follows on the next write report.
    if (got < wanted)
        m_chunk.resize(int(got));

    Client::Packet packet;
    packet.payload = m_chunk;
    packet.type = Protocol::Stream;
    packet.raw = 1;
    packet.channelId = channelId();
    if (m_client->send(packet) != Client::SendOK) {
        finish(false);
        return;
    }
    m_remaining -= got;
    // The hash carries over from chunk to chunk, so it depends on the bytes and their order, not
    // on where the chunks were cut.
    for (const char byte : std::as_const(m_chunk)) {
        m_hashValue ^= quint8(byte);
        m_hashValue *= 0x100000001b3ULL;
    }
    m_xferDone += quint64(got);
    Q_EMIT xferDoneChanged();
    if (m_remaining == 0)
        finish(true);
}

void ClientStreamSender::asyncAbort()
{
    finish(false);
}

// The first call decides the outcome; later ones return at once. Deletion is deferred because this
// often runs inside a slot of the sender itself.
void ClientStreamSender::finish(bool complete)
{
    if (m_finished)
        return;
    m_finished = true;
    if (Client* client = m_client.data()) {
        disconnect(client, nullptr, this, nullptr);
        client->unlockChannel(channelId());
    }
    if (complete && m_xferDone == m_xferTotal)
        Q_EMIT sigDone();
    else
        Q_EMIT sigIncomplete();
    deleteLater();
}

} // namespace AppServer
