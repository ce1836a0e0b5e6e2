#pragma once

#include "framework/sharedtaskdata.h"
#include "session/sessionobject.h"
#include "tasks/tasksemantics.h"

#include <QSharedPointer>
#include <QString>

// One subscribed task as the subscription list shows it: the task's shared record from the
// session's task cache (name, number, status follow every push of the task) and the name of
// the root project the list groups it under.
//
// GUI thread only.
class TaskSubscriptionItem : public SessionObject
{
    Q_OBJECT
    /// The task's guid; the row's key.
    Q_PROPERTY(QString guid READ guid CONSTANT FINAL)
    Q_PROPERTY(QString name READ name NOTIFY changed FINAL)
    /// The task's display number, not its guid.
    Q_PROPERTY(int id READ id NOTIFY changed FINAL)
    Q_PROPERTY(TaskSemantics::Status status READ status NOTIFY changed FINAL)
    /// The section of the row; " " for a task without root project, so every section has a title.
    Q_PROPERTY(QString rootProjectName READ rootProjectName NOTIFY rootProjectNameChanged FINAL)
    /// The item itself, so that a delegate can hand the row on.
    Q_PROPERTY(TaskSubscriptionItem* object READ object CONSTANT FINAL)

public:
    // The model's template makes items with a parent only; a row always gets its guid first.
    explicit TaskSubscriptionItem(QObject* parent = nullptr);
    TaskSubscriptionItem(const QString& guid, QObject* parent);

    QString guid() const { return m_guid; }
    QString name() const;
    int id() const;
    TaskSemantics::Status status() const;
    QString rootProjectName() const { return m_rootProjectName; }
    void setRootProjectName(const QString& name);
    TaskSubscriptionItem* object() { return this; }

Q_SIGNALS:
    void changed();
    void rootProjectNameChanged();

protected Q_SLOTS:
    void onSessionChanged() override;

private:
    QString m_guid;
    QSharedPointer<SharedTaskData> m_record;
    QString m_rootProjectName;
};
