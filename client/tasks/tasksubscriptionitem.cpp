#include "tasksubscriptionitem.h"

#include "framework/taskcache.h"

TaskSubscriptionItem::TaskSubscriptionItem(QObject* parent)
    : SessionObject(parent)
{
}

TaskSubscriptionItem::TaskSubscriptionItem(const QString& guid, QObject* parent)
    : SessionObject(parent)
    , m_guid(guid)
{
}

QString TaskSubscriptionItem::name() const
{
    return m_record ? m_record->name() : QString();
}

int TaskSubscriptionItem::id() const
{
    return m_record ? m_record->id() : 0;
}

TaskSemantics::Status TaskSubscriptionItem::status() const
{
    return m_record ? m_record->status() : TaskSemantics::Status{};
}

void TaskSubscriptionItem::setRootProjectName(const QString& name)
{
    if (name == m_rootProjectName)
        return;
    m_rootProjectName = name;
    Q_EMIT rootProjectNameChanged();
}

void TaskSubscriptionItem::onSessionChanged()
{
    if (m_guid.isEmpty() || !session()->taskCache())
        return;
    const QSharedPointer<SharedTaskData> record = session()->taskCache()->aquire(m_guid, true);
    if (record == m_record)
        return;
    if (m_record) {
        disconnect(m_record.data(), nullptr, this, nullptr);
        busyObject()->disconnectBusyObject(m_record->busyObject());
    }
    m_record = record;
    if (m_record) {
        connect(m_record.data(), &CachedRecord::changed, this, &TaskSubscriptionItem::changed);
        busyObject()->connectBusyObject(m_record->busyObject());
    }
    Q_EMIT changed();
}
