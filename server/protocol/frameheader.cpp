/*
 * Writes and parses the 12-byte frame header. Writing needs no object; reading fills one object
 * over as many read() calls as the bytes take, the -1 markers and m_crcRead showing where to
 * resume. Once complete, the object takes no more bytes until initVars() clears it. The two CRC
 * checks then differ only in their input: normalised values or raw bytes.
 */
#include "frameheader.h"

#include <QtEndian>

namespace AppServer {

FrameHeader::FrameHeader(QObject* parent)
    : QObject(parent)
{
}

quint16 FrameHeader::crc16(const char* data, int length)
{
    if (!data || length <= 0)
        return qChecksum("", 0, Qt::ChecksumIso3309);
    return qChecksum(data, uint(length), Qt::ChecksumIso3309);
}

QByteArray FrameHeader::crcCoveredBytes(int version, int protocolType, qint64 dataSize)
{
    QByteArray bytes(CrcCoveredSize, Qt::Uninitialized);
    // The casts keep the low byte, so a normalised -2 is checked as 0xFE: a received version 7
    // enters this CRC as 0xFE, not 0x07.
    bytes[0] = char(quint8(version));
    bytes[1] = char(quint8(protocolType));
    qToLittleEndian<qint64>(dataSize, bytes.data() + 2);
    return bytes;
}

QByteArray FrameHeader::encode(int protocolType, qint64 dataSize)
{
    QByteArray bytes(Size, Qt::Uninitialized);
    encodeInto(bytes.data(), protocolType, dataSize);
    return bytes;
}

void FrameHeader::encodeInto(char* out, int protocolType, qint64 dataSize)
{
    out[0] = char(quint8(WriterVersion));
    out[1] = char(quint8(protocolType));
    qToLittleEndian<qint64>(dataSize, out + 2);
    // Must come last, since the CRC is computed over the ten bytes just written to out.
    qToLittleEndian<quint16>(crc16(out, CrcCoveredSize), out + CrcCoveredSize);
}

void FrameHeader::setVersion(int version)
{
    m_version = (version == 0 || version == 1) ? version : -2;
}

void FrameHeader::setProtocolType(int type)
{
    m_protocolType = type < 0 ? -2 : type;
}

void FrameHeader::setDataSize(qint64 size)
{
    m_dataSize = size < 0 ? -2 : size;
}

void FrameHeader::setCrc(int crc)
{
    m_crc = crc < 0 ? 0 : (crc & 0xFFFF);
}

void FrameHeader::initVars()
{
    m_version = -1;
    m_protocolType = -1;
    m_dataSize = -1;
    m_crc = 0;
    m_crcRead = false;
    m_received.clear();
}

bool FrameHeader::read(const char*& cursor, const char* end)
{
    const auto available = [&]() { return cursor < end ? end - cursor : 0; };

    if (!hasVersion() && available() >= 1) {
        setVersion(quint8(*cursor));
        m_received.append(cursor, 1);
        cursor += 1;
    }
    if (hasVersion() && !hasProtocol() && available() >= 1) {
        // Read as signed, so 0xFF gives -1, which the setter stores as -2. Kept as -1 it would
        // count as unread, and the next call would take a size byte for the type.
        setProtocolType(qint8(*cursor));
        m_received.append(cursor, 1);
        cursor += 1;
    }
    // With fewer than 8 bytes there, cursor stays put, so the caller must offer the leftover bytes
    // again with the next ones.
    if (hasProtocol() && !hasDataSize() && available() >= 8) {
        setDataSize(qFromLittleEndian<qint64>(cursor));
        m_received.append(cursor, 8);
        cursor += 8;
    }
    if (hasDataSize() && !m_crcRead && available() >= 2) {
        setCrc(qFromLittleEndian<quint16>(cursor));
        m_crcRead = true;
        cursor += 2;
    }
    return m_crcRead;
}

bool FrameHeader::verifyCrc() const
{
    return crc16(crcCoveredBytes(m_version, m_protocolType, m_dataSize)) == quint16(m_crc);
}

bool FrameHeader::verifyReceivedCrc() const
{
    return m_crcRead && m_received.size() == CrcCoveredSize && crc16(m_received) == quint16(m_crc);
}

} // namespace AppServer
