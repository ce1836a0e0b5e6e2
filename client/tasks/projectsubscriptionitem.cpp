/*
 * Passes the shared project's busy state on to the item and announces a section name only when it
 * differs from the one held.
 */
#include "projectsubscriptionitem.h"

ProjectSubscriptionItem::ProjectSubscriptionItem(QObject* parent)
    : SessionObject(parent)
    , m_sharedItem(new ProjectListDataItem(this))
{
    busyObject()->connectBusyObject(m_sharedItem->busyObject());
}

void ProjectSubscriptionItem::setRootProjectName(const QString& name)
{
    if (name == m_rootProjectName)
        return;
    m_rootProjectName = name;
    Q_EMIT rootProjectNameChanged();
}
