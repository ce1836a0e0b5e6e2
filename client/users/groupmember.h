#pragma once

#include "framework/entitysemantics.h"
#include "framework/groupsemantics.h"
#include "session/linetreenode.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

class DirtyObject;

// One member of a group as an editor holds it: the member entity (a user, mostly) and what the
// next save does with the membership. A member the server listed is attached; one added in the
// editor is pending (StatusAdd) and one given up stays listed as StatusRemove until the save, so
// the page can offer to undo it.
//
// An empty guid stands for the object being edited before it has one; the group list's save
// fills it in.
//
// GUI thread only.
class GroupMember : public QObject
{
    Q_OBJECT
    /// Guid of the member entity.
    Q_PROPERTY(QString guid READ guid NOTIFY guidChanged FINAL)
    /// Kind of the member entity.
    Q_PROPERTY(EntitySemantics::EntityType entityType READ entityType NOTIFY entityTypeChanged FINAL)
    /// What the next save does with the membership.
    Q_PROPERTY(GroupSemantics::Status status READ status WRITE setStatus NOTIFY statusChanged FINAL)
    /// Dirty while the member changed since the last load; the group's dirty object follows it.
    Q_PROPERTY(DirtyObject* dirtyObject READ dirtyObject CONSTANT FINAL)

public:
    Q_INVOKABLE explicit GroupMember(QObject* parent = nullptr);

    QString guid() const { return m_guid; }
    EntitySemantics::EntityType entityType() const { return m_entityType; }
    GroupSemantics::Status status() const { return m_status; }
    DirtyObject* dirtyObject() const { return m_dirtyObject; }

    // Each assigns and signals only on a change.
    void setGuid(const QString& guid);
    void setEntityType(EntitySemantics::EntityType type);
    void setStatus(GroupSemantics::Status status);

    // The member as the group save lists it: {"guid"} only.
    QJsonObject toJson() const;
    // One element of a loaded group's "members": the entity type, attached, clean. The guid is
    // the one the member was made with.
    void fromJson(const QJsonObject& member);

    // Shows the member on a tree node and keeps the two statuses equal both ways; null unlinks.
    // The node is held weakly.
    void setLineTreeNode(LineTreeNode* node);
    LineTreeNode* lineTreeNode() const { return m_lineTreeNode; }

Q_SIGNALS:
    void guidChanged();
    void entityTypeChanged();
    void statusChanged();
    // The page asks to take the member out of its group (remove button, drag to another role).
    void requestRemoval();

private:
    QString m_guid;
    EntitySemantics::EntityType m_entityType = EntitySemantics::EntityAny;
    GroupSemantics::Status m_status = GroupSemantics::StatusAttached;
    DirtyObject* m_dirtyObject = nullptr;
    QPointer<LineTreeNode> m_lineTreeNode;
};
