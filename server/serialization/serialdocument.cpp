/*
 * Maps entity type ids to export and import functions in two process-wide tables, and keeps the
 * JSON root and the cached objects of one run. Serializer fetches its functions from the tables by
 * type id. The static mutex covers the tables; the members of a run have no lock.
 */
#include "serialdocument.h"

#include <QJsonArray>

namespace AppServer {

std::mutex SerialDocument::m_lock;
QHash<qint32, SerialDocument::ExportFunction> SerialDocument::m_exportFuncs;
QHash<qint32, SerialDocument::ImportFunction> SerialDocument::m_importFuncs;

SerialDocument::SerialDocument(Session* session)
    : m_session(session)
{
}

void SerialDocument::registerEntityType(qint32 entityTypeId, ExportFunction exportFunction,
                                        ImportFunction importFunction)
{
    // One lock spans both inserts, so no lookup runs between them.
    const std::lock_guard<std::mutex> locker(m_lock);
    m_exportFuncs.insert(entityTypeId, std::move(exportFunction));
    m_importFuncs.insert(entityTypeId, std::move(importFunction));
}

SerialDocument::ExportFunction SerialDocument::getExportFunction(qint32 entityTypeId)
{
    const std::lock_guard<std::mutex> locker(m_lock);
    // The copy is made before the lock is released, so a later registration cannot change it.
    return m_exportFuncs.value(entityTypeId);
}

SerialDocument::ImportFunction SerialDocument::getImportFunction(qint32 entityTypeId)
{
    const std::lock_guard<std::mutex> locker(m_lock);
    return m_importFuncs.value(entityTypeId);
}

void SerialDocument::setRootValue(const QJsonValue& value)
{
    if (value.isArray())
        m_document.setArray(value.toArray());
    else if (value.isObject())
        m_document.setObject(value.toObject());
}

void SerialDocument::cacheStore(const QString& guid, const QJsonObject& object)
{
    m_cache.insert(guid, object);
}

QJsonObject SerialDocument::cacheLoad(const QString& guid) const
{
    return m_cache.value(guid);
}

} // namespace AppServer
