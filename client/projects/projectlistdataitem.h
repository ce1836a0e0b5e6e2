#pragma once

#include "session/sharedprojectdata.h"
#include "framework/projectsemantics.h"
#include "session/sessionobject.h"

#include <QColor>
#include <QSharedPointer>
#include <QString>

// One project as lists, pickers and tree nodes show it, named by its guid and read from the
// session's project cache: a thin, writable view of the shared record. A write goes to the record,
// so every other view of the same project sees it at once; changed() follows every change of the
// record. Without a guid (or a session) the item shows a private empty record.
//
// GUI thread only.
class ProjectListDataItem : public SessionObject
{
    Q_OBJECT
    Q_PROPERTY(QString projectGuid READ projectGuid WRITE setProjectGuid NOTIFY projectGuidChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    /// The display number, not the guid.
    Q_PROPERTY(int id READ id WRITE setId NOTIFY changed)
    Q_PROPERTY(ProjectSemantics::Status status READ status WRITE setStatus NOTIFY changed)
    Q_PROPERTY(ProjectSemantics::Priority priority READ priority WRITE setPriority NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    /// The item itself, so that a delegate can hand the row on.
    Q_PROPERTY(ProjectListDataItem* object READ object CONSTANT)
    Q_PROPERTY(bool top READ top NOTIFY changed)
    Q_PROPERTY(bool invoiced READ invoiced NOTIFY changed)
    Q_PROPERTY(bool hasInvoices READ hasInvoices NOTIFY changed)
    Q_PROPERTY(bool offered READ offered NOTIFY changed)
    Q_PROPERTY(bool hasOffers READ hasOffers NOTIFY changed)
    /// A user guid.
    Q_PROPERTY(QString responsibleUser READ responsibleUser WRITE setResponsibleUser NOTIFY changed)
    /// Seconds.
    Q_PROPERTY(int estimatedEffort READ estimatedEffort WRITE setEstimatedEffort NOTIFY changed)
    Q_PROPERTY(QString rootProjectName READ rootProjectName NOTIFY changed)

public:
    explicit ProjectListDataItem(QObject* parent = nullptr);

    QString projectGuid() const { return m_projectGuid; }
    // A new guid is stored, its record taken from the cache (loaded when missing), and
    // projectGuidChanged() emitted.
    virtual void setProjectGuid(const QString& guid);

    QString name() const { return m_record->name(); }
    void setName(const QString& name) { m_record->setName(name); }
    int id() const { return m_record->id(); }
    void setId(int id) { m_record->setId(id); }
    ProjectSemantics::Status status() const { return m_record->status(); }
    void setStatus(ProjectSemantics::Status status) { m_record->setStatus(status); }
    ProjectSemantics::Priority priority() const { return m_record->priority(); }
    void setPriority(ProjectSemantics::Priority priority) { m_record->setPriority(priority); }
    QColor color() const { return m_record->color(); }
    void setColor(const QColor& color) { m_record->setColor(color); }
    QString colorAsString() const { return m_record->colorAsString(); }
    void setColorFromString(const QString& text) { m_record->setColorFromString(text); }
    ProjectListDataItem* object() { return this; }
    bool top() const { return m_record->top(); }
    void setTop(bool top) { m_record->setTop(top); }
    bool invoiced() const { return m_record->invoiced(); }
    void setInvoiced(bool invoiced) { m_record->setInvoiced(invoiced); }
    bool hasInvoices() const { return m_record->hasInvoices(); }
    void setHasInvoices(bool hasInvoices) { m_record->setHasInvoices(hasInvoices); }
    bool offered() const { return m_record->offered(); }
    void setOffered(bool offered) { m_record->setOffered(offered); }
    bool hasOffers() const { return m_record->hasOffers(); }
    void setHasOffers(bool hasOffers) { m_record->setHasOffers(hasOffers); }
    QString responsibleUser() const { return m_record->responsibleUser(); }
    void setResponsibleUser(const QString& userGuid) { m_record->setResponsibleUser(userGuid); }
    int estimatedEffort() const { return m_record->estimatedEffort(); }
    void setEstimatedEffort(int seconds) { m_record->setEstimatedEffort(seconds); }
    QString rootProjectName() const { return m_record->rootProjectName(); }
    void setRootProjectName(const QString& name) { m_record->setRootProjectName(name); }

    // The record shown; never null.
    QSharedPointer<SharedProjectData> record() const { return m_record; }

Q_SIGNALS:
    void projectGuidChanged();
    // The record changed, or the item follows another record that differs in value.
    void changed();

protected Q_SLOTS:
    void onSessionChanged() override;

private:
    // Follows the cache's record of the current guid.
    void aquireSharedData();
    void follow(const QSharedPointer<SharedProjectData>& record);

    QString m_projectGuid;
    QSharedPointer<SharedProjectData> m_record;
    // The record is the item's own empty one, taken for no guid.
    bool m_recordIsPrivate = true;
};
