#pragma once

#include "session/sessionobject.h"
#include "session/tasklistdataitem.h"

#include <QString>

// One subscribed task as the subscription list shows it: the task as every list shows it (its
// shared item follows the session's task cache, so name, number and status follow every push of
// the task) and the name of the root project the list groups it under.
//
// GUI thread only.
class TaskSubscriptionItem : public SessionObject
{
    Q_OBJECT
    /// The task; owned by the item. Its taskGuid is the row's key.
    Q_PROPERTY(TaskListDataItem* sharedItem READ sharedItem CONSTANT FINAL)
    /// The section of the row; " " for a task without root project, so every section has a title.
    Q_PROPERTY(QString rootProjectName READ rootProjectName NOTIFY rootProjectNameChanged FINAL)
    /// The item itself, so that a delegate can hand the row on.
    Q_PROPERTY(TaskSubscriptionItem* object READ object CONSTANT FINAL)

public:
    explicit TaskSubscriptionItem(QObject* parent = nullptr);

    TaskListDataItem* sharedItem() const { return m_sharedItem; }
    QString rootProjectName() const { return m_rootProjectName; }
    void setRootProjectName(const QString& name);
    TaskSubscriptionItem* object() { return this; }

Q_SIGNALS:
    void rootProjectNameChanged();

private:
    TaskListDataItem* m_sharedItem = nullptr;
    QString m_rootProjectName;
};
