#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace AppServer {

// The binary prefix of a stream frame's payload, as it is read: version (1 byte), XML length
// (signed 32-bit, little-endian), the XML header (UTF-8), data length (signed 64-bit,
// little-endian). The stream header is therefore XML length + 13 bytes long. Child of its
// StreamProtocol. -1 means "not read yet" for the version and both lengths.
class StreamProtocolHeader : public QObject
{
    Q_OBJECT

public:
    // The XML element inside the stream header: <streamHdr name="" size="" format="" requestId=""/>.
    // requestId ties the stream to the request it belongs to.
    class XmlHdr : public QObject
    {
    public:
        XmlHdr() = default;
        XmlHdr(const XmlHdr& other);
        XmlHdr& operator=(const XmlHdr& other);

        // The XML declaration followed by the one "streamHdr" element with its four attributes
        // in the order name, size, format, requestId.
        QByteArray toXml() const;
        // Reads a "streamHdr" element. False, with nothing changed, when the bytes are not
        // well-formed XML, the root is named otherwise or has no attributes. Otherwise sets each
        // of the four fields whose attribute is there (a size that is not a number reads as 0)
        // and returns true only when all four were there.
        bool fromXml(const QByteArray& xml);
        // The complete binary stream header for this element: the byte 1, the XML length, the
        // XML of toXml() and size as the data length.
        QByteArray streamHeader() const;

        QString name;
        QString format;
        QString requestId;
        qint64 size = 0;
    };

    static constexpr int FixedSize = 13;      // version, XML length and data length
    static constexpr int WriterVersion = 1;

    explicit StreamProtocolHeader(QObject* parent = nullptr);
    // Both copy every field, the parsed XML header included; the parent is not copied.
    StreamProtocolHeader(const StreamProtocolHeader& other);
    StreamProtocolHeader& operator=(const StreamProtocolHeader& other);

    int version() const { return m_version; }
    // Keeps 0 and 1; anything else is logged and stored as -2 (the stream is still received).
    void setVersion(int version);
    int xmlHdrLength() const { return m_xmlHdrLength; }
    void setXmlHdrLength(int length) { m_xmlHdrLength = length; }
    QByteArray xmlHdr() const { return m_xmlHdr; }
    // Copies xmlHdrLength() bytes from bytes, which must hold at least that many, and parses
    // them into xmlData(); returns the parse result. The raw bytes are kept either way.
    bool setXmlHdr(const char* bytes);
    const XmlHdr& xmlData() const { return m_xmlData; }
    qint64 dataLength() const { return m_dataLength; }
    void setDataLength(qint64 length) { m_dataLength = length; }

    bool hasVersion() const { return m_version != -1; }
    bool hasXmlHdrLength() const { return m_xmlHdrLength != -1; }
    bool hasXmlHdr() const { return !m_xmlHdr.isEmpty(); }
    bool hasDataLength() const { return m_dataLength != -1; }
    // Version and both lengths back to "not read"; the XML stays.
    void initVars();

private:
    int m_version = -1;
    int m_xmlHdrLength = -1;
    QByteArray m_xmlHdr;
    qint64 m_dataLength = -1;
    XmlHdr m_xmlData;
};

} // namespace AppServer
