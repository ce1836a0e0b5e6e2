/*
 * Holds one membership's guid, kind and status, marks itself dirty when one of them changes, and
 * mirrors its status on a tree node.
 */
#include "groupmember.h"

#include "session/dirtyobject.h"
#include "session/linetreenode.h"
#include "users/groupstatuslink.h"

GroupMember::GroupMember(QObject* parent)
    : QObject(parent)
    , m_dirtyObject(new DirtyObject(this))
{
    connect(this, &GroupMember::guidChanged, m_dirtyObject, &DirtyObject::setToDirty);
    connect(this, &GroupMember::entityTypeChanged, m_dirtyObject, &DirtyObject::setToDirty);
    connect(this, &GroupMember::statusChanged, m_dirtyObject, &DirtyObject::setToDirty);
}

void GroupMember::setGuid(const QString& guid)
{
    if (guid == m_guid)
        return;
    m_guid = guid;
    Q_EMIT guidChanged();
}

void GroupMember::setEntityType(EntitySemantics::EntityType type)
{
    if (type == m_entityType)
        return;
    m_entityType = type;
    Q_EMIT entityTypeChanged();
}

void GroupMember::setStatus(GroupSemantics::Status status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

QJsonObject GroupMember::toJson() const
{
    // The status is not written; GroupObject::toJson() applies it by leaving out members flagged
    // for removal.
    return QJsonObject{{QStringLiteral("guid"), m_guid}};
}

void GroupMember::fromJson(const QJsonObject& member)
{
    setEntityType(EntitySemantics::entityTypeFromString(member.value(QStringLiteral("entityType")).toString()));
    setStatus(GroupSemantics::StatusAttached);
    // Comes last, since the setters above mark the member dirty when a value changes.
    m_dirtyObject->clear();
}

void GroupMember::setLineTreeNode(LineTreeNode* node)
{
    if (node == m_lineTreeNode)
        return;
    // The old node must be unlinked before the pointer is replaced, or it would stay tied to this
    // member.
    GroupStatusLink::unlink(m_lineTreeNode, this);
    m_lineTreeNode = node;
    GroupStatusLink::link<GroupMember>(node, this);
}
