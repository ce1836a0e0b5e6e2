#include "protocol.h"

#include <algorithm>

namespace AppServer {

Protocol::Protocol(qint64 length, QObject* parent)
    : QObject(parent)
    , m_length(length)
{
}

QByteArray Protocol::data() const
{
    return m_data;
}

qint64 Protocol::length() const
{
    return m_length;
}

// The payload grows only with the bytes that arrive: the announced length is the peer's claim
// and must not decide how much memory is taken before the bytes are there.
bool Protocol::addData(const QByteArray& buffer, const char*& cursor)
{
    const qint64 missing = m_length - m_data.size();
    if (missing <= 0)
        return true;

    const char* end = buffer.constData() + buffer.size();
    const qint64 left = (cursor && cursor >= buffer.constData() && cursor < end) ? end - cursor : 0;
    const qint64 take = std::min(left, missing);
    if (take > 0) {
        m_data.append(cursor, int(take));
        cursor += take;
    }
    return left >= missing;
}

} // namespace AppServer
