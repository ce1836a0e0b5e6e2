/*
 * Links the row's busy object with that of its task item, and announces a section name only when
 * it differs.
 */
#include "tasksubscriptionitem.h"

TaskSubscriptionItem::TaskSubscriptionItem(QObject* parent)
    : SessionObject(parent)
    , m_sharedItem(new TaskListDataItem(this))
{
    busyObject()->connectBusyObject(m_sharedItem->busyObject());
}

void TaskSubscriptionItem::setRootProjectName(const QString& name)
{
    if (name == m_rootProjectName)
        return;
    m_rootProjectName = name;
    Q_EMIT rootProjectNameChanged();
}
