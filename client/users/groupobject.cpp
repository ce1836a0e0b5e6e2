#include "groupobject.h"

#include "foundation/busyobject.h"
#include "framework/dirtyobject.h"
#include "framework/linetreenode.h"
#include "users/groupmember.h"
#include "users/groupstatuslink.h"

#include <QHash>
#include <QJsonArray>

namespace {

const QString LevelNone = QStringLiteral("none");
const QString LevelRead = QStringLiteral("read");
const QString LevelFull = QStringLiteral("full");

QStringList stringsOf(const QJsonArray& array)
{
    QStringList strings;
    strings.reserve(array.size());
    for (const QJsonValue& value : array)
        strings.append(value.toString());
    return strings;
}

} // namespace

GroupObject::GroupObject(QObject* parent)
    : QObject(parent)
    , m_memberModel(new GenericModel<GroupMember>(this))
    , m_busyObject(new BusyObject(this))
    , m_dirtyObject(new DirtyObject(this))
{
    for (auto signal : {&GroupObject::guidChanged, &GroupObject::nameChanged, &GroupObject::accessChanged,
                        &GroupObject::groupTypeChanged, &GroupObject::statusChanged, &GroupObject::manuallyModified})
        connect(this, signal, m_dirtyObject, &DirtyObject::setToDirty);
}

void GroupObject::setSession(OrvoSession* session)
{
    if (session == m_session)
        return;
    m_session = session;
    m_dirtyObject->setSession(session);
    Q_EMIT sessionChanged();
}

void GroupObject::setGuid(const QString& guid)
{
    if (guid == m_guid)
        return;
    m_guid = guid;
    Q_EMIT guidChanged();
}

void GroupObject::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT nameChanged();
}

void GroupObject::setAccess(const QStringList& access)
{
    if (access == m_access)
        return;
    m_access = access;
    Q_EMIT accessChanged();
}

void GroupObject::setGroupType(GroupSemantics::GroupType type)
{
    if (type == m_groupType)
        return;
    m_groupType = type;
    Q_EMIT groupTypeChanged();
}

void GroupObject::setStatus(GroupSemantics::Status status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

void GroupObject::setContextAccess(const QJsonObject& contextAccess)
{
    if (contextAccess == m_contextAccess)
        return;
    m_contextAccess = contextAccess;
    Q_EMIT contextAccessChanged();
}

bool GroupObject::hasAccess(AccessRightsSemantics::Access access) const
{
    const AccessRightsSemantics* rights = AccessRightsSemantics::instance();
    for (const QString& id : m_access) {
        if (rights->enumFromId(id) == access)
            return true;
    }
    return false;
}

void GroupObject::setAccess(AccessRightsSemantics::Access access, bool set)
{
    const AccessRightsSemantics* rights = AccessRightsSemantics::instance();
    int found = -1;
    for (int i = 0; i < m_access.size() && found < 0; ++i) {
        if (rights->enumFromId(m_access.at(i)) == access)
            found = i;
    }
    QStringList changed = m_access;
    if (set && found < 0)
        changed.append(AccessRightsSemantics::idFromEnum(access));
    else if (!set && found >= 0)
        changed.removeAt(found);
    else
        return;
    setAccess(changed);
}

GroupMember* GroupObject::makeGroupMember(const QString& guid)
{
    auto* member = new GroupMember(this);
    member->setGuid(guid);
    connect(member, &GroupMember::requestRemoval, this, [this, member] { removeUserMember(member->guid()); });
    m_dirtyObject->connectDirtyObject(member->dirtyObject());
    return member;
}

void GroupObject::addUserMember(const QString& guid)
{
    GroupMember* member = makeGroupMember(guid);
    member->setEntityType(EntitySemantics::EntityUser);
    member->setStatus(GroupSemantics::StatusAdd);
    m_memberModel->append(member);
    Q_EMIT manuallyModified();
}

void GroupObject::removeUserMember(const QString& guid)
{
    const QVector<GroupMember*>& members = m_memberModel->items();
    for (int row = 0; row < members.size(); ++row) {
        GroupMember* member = members.at(row);
        if (member->guid() != guid)
            continue;
        if (member->status() == GroupSemantics::StatusAttached) {
            member->setStatus(GroupSemantics::StatusRemove);
        } else if (member->status() == GroupSemantics::StatusAdd) {
            m_memberModel->removeAt(row);
            Q_EMIT manuallyModified();
        }
        return;
    }
}

QJsonObject GroupObject::toJson() const
{
    QJsonObject item{{QStringLiteral("groupType"), GroupSemantics::stringFromType(m_groupType)},
                     {QStringLiteral("access"), QJsonArray::fromStringList(m_access)},
                     {QStringLiteral("contextAccess"), contextAccessToServer(m_contextAccess)}};
    if (m_status != GroupSemantics::StatusAdd)
        item.insert(QStringLiteral("guid"), m_guid);
    if (!m_name.isEmpty())
        item.insert(QStringLiteral("name"), m_name);
    if (m_status == GroupSemantics::StatusRemove) {
        item.insert(QStringLiteral("action"), QStringLiteral("remove"));
        return item;
    }
    // The server takes the list as the whole wanted membership: members given up are left out,
    // and a group without kept members is sent without the key.
    QJsonArray members;
    for (const GroupMember* member : m_memberModel->items()) {
        if (member->status() == GroupSemantics::StatusAttached || member->status() == GroupSemantics::StatusAdd)
            members.append(member->toJson());
    }
    if (!members.isEmpty())
        item.insert(QStringLiteral("members"), members);
    if (m_status == GroupSemantics::StatusAdd)
        item.insert(QStringLiteral("action"), QStringLiteral("add"));
    return item;
}

void GroupObject::fromJson(const QJsonObject& group)
{
    setGroupType(GroupSemantics::typeFromString(group.value(QStringLiteral("groupType")).toString()));
    setAccess(stringsOf(group.value(QStringLiteral("access")).toArray()));
    setContextAccess(contextAccessFromServer(group.value(QStringLiteral("contextAccess")).toObject()));
    setName(group.value(QStringLiteral("name")).toString());
    syncMembers(group.value(QStringLiteral("members")).toArray());
    m_dirtyObject->clear();
}

void GroupObject::syncMembers(const QJsonArray& members)
{
    QStringList guids;
    QHash<QString, QJsonObject> byGuid;
    for (const QJsonValue& value : members) {
        const QJsonObject member = value.toObject();
        const QString guid = member.value(QStringLiteral("guid")).toString();
        guids.append(guid);
        byGuid.insert(guid, member);
    }
    m_memberModel->syncByKey(
        guids, byGuid, [](GroupMember* member, const QJsonObject& element) { member->fromJson(element); },
        [this](const QString& guid) { return makeGroupMember(guid); });
}

void GroupObject::setLineTreeNode(LineTreeNode* node)
{
    if (node == m_lineTreeNode)
        return;
    GroupStatusLink::unlink(m_lineTreeNode, this);
    m_lineTreeNode = node;
    GroupStatusLink::link<GroupObject>(node, this);
}

QJsonObject GroupObject::contextAccessToServer(const QJsonObject& clientForm)
{
    const QString read = AccessRightsSemantics::idFromEnum(AccessRightsSemantics::ReadContext);
    const QString write = AccessRightsSemantics::idFromEnum(AccessRightsSemantics::WriteContext);
    QJsonObject serverForm;
    for (auto type = clientForm.constBegin(); type != clientForm.constEnd(); ++type) {
        for (const QJsonValue& value : type.value().toArray()) {
            const QJsonObject entry = value.toObject();
            const QString level = entry.value(QStringLiteral("access")).toString();
            QJsonArray rights;
            if (level == LevelFull)
                rights = QJsonArray{read, write};
            else if (level == LevelRead)
                rights = QJsonArray{read};
            serverForm.insert(entry.value(QStringLiteral("guid")).toString(),
                              QJsonObject{{QStringLiteral("type"), type.key()}, {QStringLiteral("access"), rights}});
        }
    }
    return serverForm;
}

QJsonObject GroupObject::contextAccessFromServer(const QJsonObject& serverForm)
{
    const QString write = AccessRightsSemantics::idFromEnum(AccessRightsSemantics::WriteContext);
    QHash<QString, QJsonArray> byType;
    for (auto context = serverForm.constBegin(); context != serverForm.constEnd(); ++context) {
        const QJsonObject value = context.value().toObject();
        const QJsonArray rights = value.value(QStringLiteral("access")).toArray();
        QString level = LevelRead;
        if (rights.isEmpty())
            level = LevelNone;
        else if (rights.contains(write))
            level = LevelFull;
        byType[value.value(QStringLiteral("type")).toString()].append(
            QJsonObject{{QStringLiteral("guid"), context.key()}, {QStringLiteral("access"), level}});
    }
    QJsonObject clientForm;
    for (auto type = byType.constBegin(); type != byType.constEnd(); ++type)
        clientForm.insert(type.key(), type.value());
    return clientForm;
}
