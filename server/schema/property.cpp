#include "property.h"

#include <utility>

namespace AppServer {

Property::Property(qint32 id, const QString& name, ReadFunction read, WriteFunction write)
    : m_id(id)
    , m_name(name)
    , m_read(std::move(read))
    , m_write(std::move(write))
{
}

Property::~Property() = default;

QVariant Property::read(Session* session, qint32 entityId) const
{
    return m_read ? m_read(session, entityId) : QVariant();
}

bool Property::write(Session* session, qint32 entityId, const QVariant& value) const
{
    return m_write ? m_write(session, entityId, value) : false;
}

void Property::setFunctions(ReadFunction read, WriteFunction write)
{
    m_read = std::move(read);
    m_write = std::move(write);
}

} // namespace AppServer
