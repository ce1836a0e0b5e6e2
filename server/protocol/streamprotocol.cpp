/*
 * Receives one stream piece by piece, however the reads split it. readHeader() takes the header
 * field by field, addData() then forwards data bytes, and finish() closes the stream. The header's
 * "has" checks, m_xmlRead and m_dataPosition record where the next call resumes. Slots may call
 * abort() during a signal, so addData() checks m_aborted again before it goes on.
 */
#include "streamprotocol.h"

#include <QtEndian>

#include <algorithm>

namespace AppServer {

StreamProtocol::StreamProtocol(qint64 length, QObject* parent)
    : Protocol(length, parent)
    , m_header(new StreamProtocolHeader(this))
{
}

StreamProtocol::StreamProtocol()
    : StreamProtocol(0, nullptr)
{
}

StreamProtocol::StreamProtocol(const StreamProtocol& other)
    : StreamProtocol(other.length(), nullptr)
{
    *m_header = *other.m_header;
}

StreamProtocol& StreamProtocol::operator=(const StreamProtocol& other)
{
    // Without this check initVars() would delete the very header that is copied next, and the
    // fields would be lost.
    if (this == &other)
        return *this;
    initVars();
    *m_header = *other.m_header;
    return *this;
}

int StreamProtocol::protocolIdentifier() const
{
    return Protocol::Stream;
}

ProtocolEvent* StreamProtocol::createEvent(ProtocolHub*)
{
    return nullptr;
}

void StreamProtocol::initVars()
{
    m_state = StateIdle;
    // Pointers obtained earlier from header() are invalid after this.
    delete m_header;
    m_header = new StreamProtocolHeader(this);
    m_dataPosition = 0;
    m_xmlRead = false;
    m_ended = false;
    m_refused = false;
    m_aborted = false;
}

void StreamProtocol::abort()
{
    m_aborted = true;
    m_state = StateIdle;
}

bool StreamProtocol::readHeader(const char*& cursor, const char* end)
{
    const auto available = [&]() { return cursor < end ? qint64(end - cursor) : qint64(0); };

    if (!m_header->hasVersion()) {
        if (available() < 1)
            return false;
        m_header->setVersion(quint8(*cursor));
        cursor += 1;
    }
    // An incomplete field leaves cursor at its first byte: with 3 of the 4 bytes there, nothing is
    // taken, and the caller must present them again with more behind them.
    if (!m_header->hasXmlHdrLength()) {
        if (available() < 4)
            return false;
        const qint32 length = qFromLittleEndian<qint32>(cursor);
        cursor += 4;
        // Exactly 65536 passes, 65537 is refused. Rejecting negatives also keeps -1, the "not
        // read" mark, from being stored as a length.
        if (length < 0 || length > MaxXmlHdrLength) {
            m_refused = true;
            return false;
        }
        m_header->setXmlHdrLength(length);
    }
    if (!m_xmlRead) {
        // The XML is parsed only once all of it is there; what it says does not stop the stream.
        if (available() < m_header->xmlHdrLength())
            return false;
        m_header->setXmlHdr(cursor);
        cursor += m_header->xmlHdrLength();
        // Without this mark, a call resuming at the data length would take those bytes for XML
        // again.
        m_xmlRead = true;
    }
    if (!m_header->hasDataLength()) {
        if (available() < 8)
            return false;
        const qint64 length = qFromLittleEndian<qint64>(cursor);
        cursor += 8;
        if (length < 0 || length > MaxDataLength) {
            m_refused = true;
            return false;
        }
        m_header->setDataLength(length);
    }
    return true;
}

bool StreamProtocol::finish()
{
    m_state = StateIdle;
    // Set before the signal, so a slot that calls addData() again gets true at once and no second
    // end is signalled.
    m_ended = true;
    if (!m_aborted)
        Q_EMIT sigEndOfStream(this);
    deleteLater();
    return true;
}

bool StreamProtocol::addData(const QByteArray& buffer, const char*& cursor)
{
    if (m_ended)
        return true;
    if (m_refused || m_aborted)
        return false;

    const char* begin = buffer.constData();
    const char* end = begin + buffer.size();
    if (!cursor || cursor < begin || cursor > end)
        return false;

    if (m_state == StateIdle)
        m_state = StateHdr;

    if (m_state == StateHdr) {
        if (!readHeader(cursor, end))
            return false;
        m_state = StateData;
        Q_EMIT sigStreamHdr(this);
        if (m_aborted)
            return false;
        // A stream without data ends in the call that completes its header, since no further byte
        // will come for it.
        if (m_header->dataLength() == 0)
            return finish();
    }

    // With a data length of 10, position 6 and 9 bytes left in the read, missing and take are 4;
    // the other 5 bytes stay for the next frame.
    const qint64 missing = m_header->dataLength() - m_dataPosition;
    const qint64 take = std::min(qint64(end - cursor), missing);
    if (take > 0) {
        // mid() shares the read's bytes when one chunk is the whole read.
        const QByteArray chunk = buffer.mid(int(cursor - begin), int(take));
        // Both advance before the signal, so a slot sees a dataPosition() that includes its chunk.
        cursor += take;
        m_dataPosition += take;
        Q_EMIT sigStreamData(this, chunk);
        if (m_aborted)
            return false;
    }
    if (m_dataPosition >= m_header->dataLength())
        return finish();
    return false;
}

} // namespace AppServer
