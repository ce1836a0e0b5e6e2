#include "payloadcodec.h"

#include <QtEndian>

#include <cstring>
#include <limits>

#include <zlib.h>

namespace AppServer {

void PayloadCodec::prepare(QDataStream& stream)
{
    stream.setVersion(QDataStream::Qt_5_15);
    stream.setByteOrder(QDataStream::BigEndian);
}

namespace {
// One deflate state per thread, reset for every payload. Setting a state up allocates about
// 270 KiB; doing that per payload (as qCompress does) lets the allocator hand the memory back
// and fetch it again on every request, which costs more than compressing a small payload.
class Deflater
{
public:
    Deflater() { m_ready = deflateInit(&m_stream, PayloadCodec::CompressionLevel) == Z_OK; }
    ~Deflater()
    {
        if (m_ready)
            deflateEnd(&m_stream);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // The same bytes as qCompress(raw, CompressionLevel): the length as 4 big-endian bytes,
    // then the zlib stream. Empty on failure.
    QByteArray compress(const QByteArray& raw)
    {
        // qCompress writes an empty input as the length prefix alone.
        if (raw.isEmpty())
            return QByteArray(4, '\0');
        if (!m_ready || deflateReset(&m_stream) != Z_OK)
            return QByteArray();
        const uLong bound = deflateBound(&m_stream, uLong(raw.size()));
        QByteArray out(int(4 + bound), Qt::Uninitialized);
        qToBigEndian<quint32>(quint32(raw.size()), out.data());
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.constData()));
        m_stream.avail_in = uInt(raw.size());
        m_stream.next_out = reinterpret_cast<Bytef*>(out.data() + 4);
        m_stream.avail_out = uInt(bound);
        if (deflate(&m_stream, Z_FINISH) != Z_STREAM_END)
            return QByteArray();
        out.truncate(int(4 + m_stream.total_out));
        return out;
    }

private:
    z_stream m_stream {};
    bool m_ready = false;
};
} // namespace

namespace {
// The zlib form of raw in stored blocks, as zlib writes it at level 0: the two header bytes of
// the fastest level, each block of up to 65,535 bytes behind its 5-byte header (final flag and
// type 00, length and its complement, little-endian), then the Adler-32 of raw, big-endian;
// behind the 4-byte length prefix. No deflate state is needed for it.
QByteArray storedForm(const QByteArray& raw)
{
    constexpr int MaxBlock = 65535;
    const int blocks = qMax(1, (raw.size() + MaxBlock - 1) / MaxBlock);
    QByteArray out(4 + 2 + blocks * 5 + raw.size() + 4, Qt::Uninitialized);
    char* at = out.data();
    qToBigEndian<quint32>(quint32(raw.size()), at);
    at += 4;
    *at++ = char(0x78);
    *at++ = char(0x01);
    const char* from = raw.constData();
    int left = raw.size();
    do {
        const int length = qMin(left, MaxBlock);
        left -= length;
        *at++ = char(left == 0 ? 1 : 0);
        qToLittleEndian<quint16>(quint16(length), at);
        qToLittleEndian<quint16>(quint16(~length), at + 2);
        at += 4;
        memcpy(at, from, size_t(length));
        at += length;
        from += length;
    } while (left > 0);
    const uLong checksum = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(raw.constData()),
                                   uInt(raw.size()));
    qToBigEndian<quint32>(quint32(checksum), at);
    return out;
}
} // namespace

QByteArray PayloadCodec::compress(const QByteArray& raw)
{
    // qCompress writes an empty input as the length prefix alone.
    if (raw.isEmpty())
        return QByteArray(4, '\0');
    if (raw.size() <= StoredUpTo)
        return storedForm(raw);
    thread_local Deflater deflater;
    return deflater.compress(raw);
}

QByteArray PayloadCodec::uncompress(const QByteArray& payload)
{
    if (payload.size() < 4)
        return QByteArray();
    // qUncompress would allocate what the prefix claims and keep growing past it when the
    // prefix understates; inflate into exactly the claimed size instead and refuse anything
    // that does not end there.
    const quint32 claimed = qFromBigEndian<quint32>(payload.constData());
    if (claimed > quint32(MaxUncompressedSize))
        return QByteArray();

    // One spare byte tells "ends exactly at the claimed size" from "has more to give".
    QByteArray raw(int(claimed) + 1, Qt::Uninitialized);
    z_stream zs {};
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(payload.constData() + 4));
    zs.avail_in = uInt(payload.size() - 4);
    zs.next_out = reinterpret_cast<Bytef*>(raw.data());
    zs.avail_out = uInt(raw.size());
    if (inflateInit(&zs) != Z_OK)
        return QByteArray();
    const int status = inflate(&zs, Z_FINISH);
    const uLong produced = zs.total_out;
    inflateEnd(&zs);
    if (status != Z_STREAM_END || produced != claimed)
        return QByteArray();
    raw.truncate(int(claimed));
    return raw;
}

QByteArray PayloadCodec::uncompressHead(const QByteArray& payload, int limit)
{
    if (payload.size() < 4 || limit < 0)
        return QByteArray();
    const quint32 claimed = qFromBigEndian<quint32>(payload.constData());
    if (claimed > quint32(MaxUncompressedSize))
        return QByteArray();
    QByteArray head(int(qMin(claimed, quint32(limit))), Qt::Uninitialized);
    if (head.isEmpty())
        return head;
    z_stream zs {};
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(payload.constData() + 4));
    zs.avail_in = uInt(payload.size() - 4);
    zs.next_out = reinterpret_cast<Bytef*>(head.data());
    zs.avail_out = uInt(head.size());
    if (inflateInit(&zs) != Z_OK)
        return QByteArray();
    // Stops as soon as the head is full: a longer body is never inflated here.
    const int status = inflate(&zs, Z_SYNC_FLUSH);
    const uLong produced = zs.total_out;
    inflateEnd(&zs);
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
        return QByteArray();
    head.truncate(int(produced));
    return head;
}

bool PayloadCodec::claimsAtMost(const QByteArray& payload, int limit)
{
    return payload.size() >= 4 && limit >= 0 && qFromBigEndian<quint32>(payload.constData()) <= quint32(limit);
}

QString PayloadCodec::readString(QDataStream& stream)
{
    if (stream.status() != QDataStream::Ok)
        return QString();
    QString text;
    stream >> text;
    return stream.status() == QDataStream::Ok ? text : QString();
}

void PayloadCodec::writeEntries(QDataStream& stream, const QList<EventData>& entries)
{
    stream << qint32(entries.size());
    for (const EventData& entry : entries)
        stream << entry;
}

QList<EventData> PayloadCodec::readEntries(QDataStream& stream)
{
    bool withinBound = true;
    return readEntries(stream, std::numeric_limits<quint32>::max(), &withinBound);
}

QList<EventData> PayloadCodec::readEntries(QDataStream& stream, quint32 maxCount, bool* withinBound)
{
    QList<EventData> entries;
    if (withinBound)
        *withinBound = true;
    if (stream.status() != QDataStream::Ok)
        return entries;
    quint32 count = 0;
    stream >> count;
    // No reserve(count): the count is the peer's claim. Every entry takes at least nine bytes,
    // so the loop ends with the data, whatever the count says.
    for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        EventData entry;
        stream >> entry;
        if (stream.status() != QDataStream::Ok)
            break;
        if (quint32(entries.size()) == maxCount) {
            // One entry more than allowed is present: the count was no lie.
            if (withinBound)
                *withinBound = false;
            return {};
        }
        entries.append(entry);
    }
    return entries;
}

} // namespace AppServer
