#pragma once

#include "session/sharedtaskdata.h"
#include "session/sessionobject.h"
#include "framework/tasksemantics.h"

#include <QColor>
#include <QJsonArray>
#include <QSharedPointer>
#include <QString>

// One task as finders and lists show it, named by its guid and read from the session's task
// cache: a thin, writable view of the shared record. A write goes to the record, so every other
// view of the same task sees it at once; changed() follows every change of the record. Without
// a guid (or a session) the item shows a private empty record.
//
// GUI thread only.
class TaskListDataItem : public SessionObject
{
    Q_OBJECT
    Q_PROPERTY(QString taskGuid READ taskGuid WRITE setTaskGuid NOTIFY taskGuidChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    /// The display number, not the guid.
    Q_PROPERTY(int id READ id WRITE setId NOTIFY changed)
    Q_PROPERTY(TaskSemantics::Status status READ status WRITE setStatus NOTIFY changed)
    Q_PROPERTY(TaskSemantics::Priority priority READ priority WRITE setPriority NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    /// The item itself, so that a delegate can hand the row on.
    Q_PROPERTY(TaskListDataItem* object READ object CONSTANT)
    Q_PROPERTY(bool top READ top NOTIFY changed)
    Q_PROPERTY(bool invoiced READ invoiced NOTIFY changed)
    Q_PROPERTY(bool hasInvoices READ hasInvoices NOTIFY changed)
    Q_PROPERTY(bool offered READ offered NOTIFY changed)
    Q_PROPERTY(bool hasOffers READ hasOffers NOTIFY changed)
    /// A user guid.
    Q_PROPERTY(QString responsibleUser READ responsibleUser WRITE setResponsibleUser NOTIFY changed)
    /// Whether the logged-in user has the task among the active ones.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY changed)
    /// Seconds.
    Q_PROPERTY(int estimatedEffort READ estimatedEffort WRITE setEstimatedEffort NOTIFY changed)
    Q_PROPERTY(QJsonArray tags READ tags WRITE setTags NOTIFY changed)
    Q_PROPERTY(QString rootProjectName READ rootProjectName NOTIFY changed)

public:
    explicit TaskListDataItem(QObject* parent = nullptr);

    QString taskGuid() const { return m_taskGuid; }
    // A new guid is stored, its record taken from the cache (loaded when missing), and
    // taskGuidChanged() emitted.
    void setTaskGuid(const QString& guid);

    QString name() const { return m_record->name(); }
    void setName(const QString& name) { m_record->setName(name); }
    int id() const { return m_record->id(); }
    void setId(int id) { m_record->setId(id); }
    TaskSemantics::Status status() const { return m_record->status(); }
    void setStatus(TaskSemantics::Status status) { m_record->setStatus(status); }
    TaskSemantics::Priority priority() const { return m_record->priority(); }
    void setPriority(TaskSemantics::Priority priority) { m_record->setPriority(priority); }
    QColor color() const { return m_record->color(); }
    void setColor(const QColor& color) { m_record->setColor(color); }
    QString colorAsString() const { return m_record->colorAsString(); }
    TaskListDataItem* object() { return this; }
    bool top() const { return m_record->top(); }
    bool invoiced() const { return m_record->invoiced(); }
    bool hasInvoices() const { return m_record->hasInvoices(); }
    bool offered() const { return m_record->offered(); }
    bool hasOffers() const { return m_record->hasOffers(); }
    QString responsibleUser() const { return m_record->responsibleUser(); }
    void setResponsibleUser(const QString& userGuid) { m_record->setResponsibleUser(userGuid); }
    bool active() const { return m_record->active(); }
    void setActive(bool active) { m_record->setActive(active); }
    int estimatedEffort() const { return m_record->estimatedEffort(); }
    void setEstimatedEffort(int seconds) { m_record->setEstimatedEffort(seconds); }
    QJsonArray tags() const { return m_record->tags(); }
    void setTags(const QJsonArray& tags) { m_record->setTags(tags); }
    QString rootProjectName() const { return m_record->rootProjectName(); }

    // The record shown; never null.
    QSharedPointer<SharedTaskData> record() const { return m_record; }

Q_SIGNALS:
    void taskGuidChanged();
    // The record changed, or the item follows another record that differs in value.
    void changed();

protected Q_SLOTS:
    void onSessionChanged() override;

private:
    // Follows the cache's record of the current guid.
    void aquireSharedData();
    void follow(const QSharedPointer<SharedTaskData>& record);

    QString m_taskGuid;
    QSharedPointer<SharedTaskData> m_record;
    // The record is the item's own empty one, taken for no guid.
    bool m_recordIsPrivate = true;
};
