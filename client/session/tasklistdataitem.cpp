#include "tasklistdataitem.h"

#include "foundation/busyobject.h"
#include "session/taskcache.h"
#include "session/orvosession.h"

TaskListDataItem::TaskListDataItem(QObject* parent)
    : SessionObject(parent)
{
    follow(QSharedPointer<SharedTaskData>::create());
}

void TaskListDataItem::setTaskGuid(const QString& guid)
{
    if (guid == m_taskGuid)
        return;
    m_taskGuid = guid;
    aquireSharedData();
    Q_EMIT taskGuidChanged();
}

void TaskListDataItem::onSessionChanged()
{
    aquireSharedData();
}

void TaskListDataItem::aquireSharedData()
{
    if (!session() || !session()->taskCache())
        return;
    // Without a guid the item keeps the empty record of its own it has: the cache would hand
    // out yet another one (a work breakdown gets its session before its guid, for every node).
    if (m_taskGuid.isEmpty() && m_recordIsPrivate)
        return;
    const QSharedPointer<SharedTaskData> record = session()->taskCache()->aquire(m_taskGuid, true);
    if (record == m_record)
        return;
    const QSharedPointer<SharedTaskData> old = m_record;
    follow(record);
    m_recordIsPrivate = m_taskGuid.isEmpty();
    if (*old != *m_record)
        Q_EMIT changed();
}

void TaskListDataItem::follow(const QSharedPointer<SharedTaskData>& record)
{
    if (m_record) {
        disconnect(m_record.data(), nullptr, this, nullptr);
        disconnect(this, nullptr, m_record.data(), nullptr);
        busyObject()->disconnectBusyObject(m_record->busyObject());
    }
    m_record = record;
    connect(m_record.data(), &CachedRecord::changed, this, &TaskListDataItem::changed);
    busyObject()->connectBusyObject(m_record->busyObject());
}
