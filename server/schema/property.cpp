/*
 * Runs the read and write functions of an attribute, and answers for a whole batch either through
 * the batch function or by one read for each entity.
 */
#include "property.h"

#include "entitybatch.h"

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

void Property::setBatchRead(BatchReadFunction batchRead)
{
    m_batchRead = std::move(batchRead);
}

QHash<qint32, QVariant> Property::readBatch(const EntityBatch& batch) const
{
    QHash<qint32, QVariant> values;
    // Asked before the batch read, so a write-only property gives no values even if a batch
    // function was set.
    if (!m_read)
        return values;
    if (m_batchRead)
        return m_batchRead(batch);
    values.reserve(batch.entityIds().size());
    for (qint32 entityId : batch.entityIds()) {
        const QVariant value = m_read(batch.session(), entityId);
        if (value.isValid())
            values.insert(entityId, value);
    }
    return values;
}

// Leaves the batch read as it is; a new read function with other results needs a new batch read as
// well.
void Property::setFunctions(ReadFunction read, WriteFunction write)
{
    m_read = std::move(read);
    m_write = std::move(write);
}

} // namespace AppServer
