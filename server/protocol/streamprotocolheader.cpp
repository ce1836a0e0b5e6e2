/*
 * Converts stream metadata to and from its XML and binary forms. For sending, streamHeader() wraps
 * the output of toXml() with version and lengths. For receiving, StreamProtocol sets the fields
 * one by one, and setXmlHdr() relies on the length stored before it to cut out the XML and hand it
 * to fromXml(). The size attribute and the data length are stored separately on reading, and
 * neither updates the other.
 */
#include "streamprotocolheader.h"

#include "foundation/xmldocument.h"

#include <QDebug>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <QtEndian>

#include <cstring>

namespace AppServer {

namespace {
// Used by both toXml() and fromXml() and compared case-sensitively, so changing one alters what is
// written and what is accepted.
const QString XmlRootName = QStringLiteral("streamHdr");
const QString XmlName = QStringLiteral("name");
const QString XmlSize = QStringLiteral("size");
const QString XmlFormat = QStringLiteral("format");
const QString XmlRequestId = QStringLiteral("requestId");
} // namespace

// QObject cannot be copied, so the fields are copied by hand onto a fresh base without parent or
// connections.
StreamProtocolHeader::XmlHdr::XmlHdr(const XmlHdr& other)
    : QObject()
    , name(other.name)
    , format(other.format)
    , requestId(other.requestId)
    , size(other.size)
{
}

StreamProtocolHeader::XmlHdr& StreamProtocolHeader::XmlHdr::operator=(const XmlHdr& other)
{
    name = other.name;
    format = other.format;
    requestId = other.requestId;
    size = other.size;
    return *this;
}

QByteArray StreamProtocolHeader::XmlHdr::toXml() const
{
    XmlDocument document;
    XmlElement* root = document.root;
    root->name = document.internString(XmlRootName);
    const auto add = [&](const QString& attribute, const QString& value) {
        root->createAttribute(document.internString(attribute), document.internString(value));
    };
    add(XmlName, name);
    add(XmlSize, QString::number(size));
    add(XmlFormat, format);
    add(XmlRequestId, requestId);

    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    document.writeStream(writer);
    return xml;
}

bool StreamProtocolHeader::XmlHdr::fromXml(const QByteArray& xml)
{
    XmlDocument document;
    QXmlStreamReader reader(xml);
    if (!document.readStream(reader))
        return false;
    const XmlElement* root = document.root;
    if (*root->name != XmlRootName || !root->attributes)
        return false;

    // Presence is tracked apart from the value, so requestId="" counts as there. Attributes with
    // other names are ignored, and their order does not matter.
    bool hasName = false;
    bool hasSize = false;
    bool hasFormat = false;
    bool hasRequestId = false;
    for (const XmlAttribute* attribute : *root->attributes) {
        const QString& key = *attribute->name;
        const QString& value = *attribute->value;
        if (key == XmlName) {
            name = value;
            hasName = true;
        } else if (key == XmlSize) {
            size = value.toLongLong();   // 0 when it is no number
            hasSize = true;
        } else if (key == XmlFormat) {
            format = value;
            hasFormat = true;
        } else if (key == XmlRequestId) {
            requestId = value;
            hasRequestId = true;
        }
    }
    return hasName && hasSize && hasFormat && hasRequestId;
}

QByteArray StreamProtocolHeader::XmlHdr::streamHeader() const
{
    const QByteArray xml = toXml();
    // May start uninitialized because the writes below cover every byte. For 100 bytes of XML the
    // header has 113: version at 0, XML length at 1 to 4, XML at 5 to 104, data length at 105 to
    // 112.
    QByteArray header(FixedSize + xml.size(), Qt::Uninitialized);
    char* out = header.data();
    out[0] = char(WriterVersion);
    qToLittleEndian<qint32>(xml.size(), out + 1);
    memcpy(out + 5, xml.constData(), size_t(xml.size()));
    qToLittleEndian<qint64>(size, out + 5 + xml.size());
    return header;
}

StreamProtocolHeader::StreamProtocolHeader(QObject* parent)
    : QObject(parent)
{
}

StreamProtocolHeader::StreamProtocolHeader(const StreamProtocolHeader& other)
    : QObject()
    , m_version(other.m_version)
    , m_xmlHdrLength(other.m_xmlHdrLength)
    , m_xmlHdr(other.m_xmlHdr)
    , m_dataLength(other.m_dataLength)
    , m_xmlData(other.m_xmlData)
{
}

StreamProtocolHeader& StreamProtocolHeader::operator=(const StreamProtocolHeader& other)
{
    m_version = other.m_version;
    m_xmlHdrLength = other.m_xmlHdrLength;
    m_xmlHdr = other.m_xmlHdr;
    m_dataLength = other.m_dataLength;
    m_xmlData = other.m_xmlData;
    return *this;
}

void StreamProtocolHeader::setVersion(int version)
{
    if (version == 0 || version == 1) {
        m_version = version;
        return;
    }
    qDebug("StreamProtocolHeader: Invalid or unknown version set: %d", version);
    // Must differ from -1: a version byte of 7 becomes -2, hasVersion() turns true and reading
    // moves on. With -1, a resumed read would take the next byte as the version again.
    m_version = -2;
}

bool StreamProtocolHeader::setXmlHdr(const char* bytes)
{
    // Covers both an unread length (-1) and an empty XML header (0). Only the raw bytes are
    // cleared; m_xmlData keeps its earlier values.
    if (!bytes || m_xmlHdrLength <= 0) {
        m_xmlHdr.clear();
        return false;
    }
    // A deep copy, so the header does not depend on the read buffer that bytes points into.
    m_xmlHdr = QByteArray(bytes, m_xmlHdrLength);
    return m_xmlData.fromXml(m_xmlHdr);
}

void StreamProtocolHeader::initVars()
{
    // hasXmlHdr() can stay true after this, so StreamProtocol::initVars() creates a new header
    // instead of calling it.
    m_version = -1;
    m_xmlHdrLength = -1;
    m_dataLength = -1;
}

} // namespace AppServer
