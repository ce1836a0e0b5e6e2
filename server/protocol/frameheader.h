#pragma once

#include <QByteArray>
#include <QObject>

namespace AppServer {

// The 12-byte header in front of every frame: version (1 byte, 0 or 1), protocol type (signed
// byte), payload size (signed 64-bit, little-endian) and the CRC-16/X-25 of those ten bytes
// (little-endian). Holds one header while the frame parser reads it, field by field.
//
// Values are stored normalised: a version other than 0 and 1, a negative type and a negative
// size are stored as -2, so their CRC check fails unless the sender computed the CRC over the
// normalised bytes. -1 means "not read yet" (0 for the CRC, which cannot tell an unread CRC from
// a received 0; read() keeps track of that itself).
class FrameHeader : public QObject
{
    Q_OBJECT

public:
    static constexpr int Size = 12;
    // Bytes covered by the CRC: version, type and size.
    static constexpr int CrcCoveredSize = 10;
    static constexpr int WriterVersion = 1;

    explicit FrameHeader(QObject* parent = nullptr);

    // CRC-16/X-25 (the HDLC frame check sequence): reflected polynomial 0x8408, initial value
    // 0xFFFF, final XOR 0xFFFF. The check value of "123456789" is 0x906E.
    static quint16 crc16(const char* data, int length);
    static quint16 crc16(const QByteArray& bytes) { return crc16(bytes.constData(), bytes.size()); }

    // The 12 header bytes a writer puts in front of a payload: version 1, the low byte of
    // protocolType, dataSize and the CRC. dataSize is the payload length; for a stream frame
    // the stream header's length plus the stream's data length.
    static QByteArray encode(int protocolType, qint64 dataSize);
    // The same Size bytes written to out, without an allocation.
    static void encodeInto(char* out, int protocolType, qint64 dataSize);

    int version() const { return m_version; }
    int protocolType() const { return m_protocolType; }
    qint64 dataSize() const { return m_dataSize; }
    int crc() const { return m_crc; }

    bool hasVersion() const { return m_version != -1; }
    bool hasProtocol() const { return m_protocolType != -1; }
    bool hasDataSize() const { return m_dataSize != -1; }
    bool hasCrc() const { return m_crc != 0; }

    // Keeps 0 and 1, stores -2 for anything else.
    void setVersion(int version);
    // Stores -2 for a negative type.
    void setProtocolType(int type);
    // Stores -2 for a negative size.
    void setDataSize(qint64 size);
    // Stores 0 for a negative value; only the low 16 bits count otherwise.
    void setCrc(int crc);
    // Back to "nothing read".
    void initVars();

    // Reads the fields still missing from [cursor, end), in header order, each only when all of
    // its bytes are there, and moves cursor past what it took. True once the CRC has been read
    // (the header is complete); never reads at or past end.
    bool read(const char*& cursor, const char* end);
    // True when all fields are read.
    bool isComplete() const { return m_crcRead; }

    // The CRC over the normalised stored values compared with the received CRC.
    bool verifyCrc() const;
    // The CRC over the ten bytes as read() received them compared with the received CRC: tells
    // a header the peer really sent (whatever its values) from bytes out of step. False before
    // read() has completed the header.
    bool verifyReceivedCrc() const;

private:
    static QByteArray crcCoveredBytes(int version, int protocolType, qint64 dataSize);

    int m_version = -1;
    int m_protocolType = -1;
    qint64 m_dataSize = -1;
    int m_crc = 0;
    bool m_crcRead = false;
    QByteArray m_received;   // the CRC-covered bytes as read
};

} // namespace AppServer
