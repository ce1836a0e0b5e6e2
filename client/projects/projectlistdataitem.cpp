#include "projectlistdataitem.h"

#include "foundation/busyobject.h"
#include "session/projectcache.h"
#include "session/orvosession.h"

#include <utility>

ProjectListDataItem::ProjectListDataItem(QObject* parent)
    : SessionObject(parent)
{
    follow(QSharedPointer<SharedProjectData>::create());
}

void ProjectListDataItem::setProjectGuid(const QString& guid)
{
    if (guid == m_projectGuid)
        return;
    m_projectGuid = guid;
    aquireSharedData();
    emit projectGuidChanged();
}

void ProjectListDataItem::onSessionChanged()
{
    aquireSharedData();
}

void ProjectListDataItem::aquireSharedData()
{
    if (!session() || !session()->projectCache())
        return;
    // Without a guid the item keeps the empty record of its own it has: the cache would hand
    // out yet another one (a work breakdown gets its session before its guid, for every node).
    if (m_projectGuid.isEmpty() && m_recordIsPrivate)
        return;
    const QSharedPointer<SharedProjectData> record = session()->projectCache()->aquire(m_projectGuid, true);
    if (record == m_record)
        return;
    const QSharedPointer<SharedProjectData> old = m_record;
    follow(record);
    m_recordIsPrivate = m_projectGuid.isEmpty();
    if (*old != *m_record)
        emit changed();
}

void ProjectListDataItem::follow(const QSharedPointer<SharedProjectData>& record)
{
    if (m_record) {
        disconnect(m_record.data(), nullptr, this, nullptr);
        disconnect(this, nullptr, m_record.data(), nullptr);
        busyObject()->disconnectBusyObject(m_record->busyObject());
    }
    m_record = record;
    connect(m_record.data(), &CachedRecord::changed, this, &ProjectListDataItem::changed);
    busyObject()->connectBusyObject(m_record->busyObject());
}
