#pragma once

#include "projects/projectlistdataitem.h"
#include "session/sessionobject.h"

#include <QString>

// One subscribed project as the subscription list shows it: the project as every list shows it
// (its shared item follows the session's project cache) and the name of the root project the
// list groups it under.
//
// GUI thread only.
class ProjectSubscriptionItem : public SessionObject
{
    Q_OBJECT
    /// The project; owned by the item. Its projectGuid is the row's key.
    Q_PROPERTY(ProjectListDataItem* sharedItem READ sharedItem CONSTANT FINAL)
    /// The section of the row; " " for a project without root project.
    Q_PROPERTY(QString rootProjectName READ rootProjectName NOTIFY rootProjectNameChanged FINAL)
    /// The item itself, so that a delegate can hand the row on.
    Q_PROPERTY(ProjectSubscriptionItem* object READ object CONSTANT FINAL)

public:
    explicit ProjectSubscriptionItem(QObject* parent = nullptr);

    ProjectListDataItem* sharedItem() const { return m_sharedItem; }
    QString rootProjectName() const { return m_rootProjectName; }
    void setRootProjectName(const QString& name);
    ProjectSubscriptionItem* object() { return this; }

Q_SIGNALS:
    void rootProjectNameChanged();

private:
    ProjectListDataItem* m_sharedItem = nullptr;
    QString m_rootProjectName;
};
