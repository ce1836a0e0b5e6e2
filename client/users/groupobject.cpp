/*
 * Holds one group with its rights, context rights and members, and converts it between the
 * server's record and the form the editor works on. fromJson() fills the object and leaves it
 * clean; edits then change values or member statuses, and toJson() turns those statuses into what
 * the server is to do. Context rights have two shapes: a list per type here, and one object keyed
 * by guid on the server. Every edit of them passes through withSelfRestriction() and
 * applyContextEdit(), which keep the group's own entry in step and mark the object dirty.
 */
#include "groupobject.h"

#include "foundation/busyobject.h"
#include "session/dirtyobject.h"
#include "session/linetreenode.h"
#include "users/groupmember.h"
#include "users/groupstatuslink.h"

#include <QHash>
#include <QJsonArray>

namespace {

// The levels of a context entry in the client form, which looks like {"group": [{"guid": "g1",
// "access": "read"}]}.
const QString LevelNone = QStringLiteral("none");
const QString LevelRead = QStringLiteral("read");
const QString LevelFull = QStringLiteral("full");
const QString GroupType = QStringLiteral("group");
const QString GroupGuidKey = QStringLiteral("guid");
const QString AccessKey = QStringLiteral("access");

// Row of the entry naming guid in one type's list; -1 when none does.
int indexOfContext(const QJsonArray& entries, const QString& guid)
{
    for (int i = 0; i < entries.size(); ++i) {
        if (entries.at(i).toObject().value(GroupGuidKey).toString() == guid)
            return i;
    }
    return -1;
}

QStringList stringsOf(const QJsonArray& array)
{
    QStringList strings;
    strings.reserve(array.size());
    // An element that is not a string becomes an empty string, so the positions stay the same as
    // in the array.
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
    // The signals share one signature, so one loop connects them. contextAccessChanged is not
    // among them: applyContextEdit() marks the group dirty itself when the user edits context
    // rights.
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
    // Rights are compared as enum values, and the index is kept so that the matching id can be
    // taken out below.
    int found = -1;
    for (int i = 0; i < m_access.size() && found < 0; ++i) {
        if (rights->enumFromId(m_access.at(i)) == access)
            found = i;
    }
    // Edited as a copy, because the list overload compares its argument with m_access: changed in
    // place, the two would be equal and no signal would go out. Setting a right that is present,
    // or clearing one that is missing, returns without a signal.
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
    // The guid is read when the signal arrives, since a member made with an empty guid may get its
    // real one at a save.
    connect(member, &GroupMember::requestRemoval, this, [this, member] { removeUserMember(member->guid()); });
    m_dirtyObject->connectDirtyObject(member->dirtyObject());
    return member;
}

// Appends without looking for a member with the same guid; addFilterContextMemberToGroup() makes
// that check before calling.
void GroupObject::addUserMember(const QString& guid)
{
    GroupMember* member = makeGroupMember(guid);
    member->setEntityType(EntitySemantics::EntityUser);
    member->setStatus(GroupSemantics::StatusAdd);
    // Appended before manuallyModified(), because the group list rebuilds its tree on that signal
    // and has to find the new member.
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
        // A member the server knows stays listed with the remove flag, and its status change marks
        // the group dirty. A pending one is dropped, which needs the explicit signal. One already
        // flagged is left as it is.
        if (member->status() == GroupSemantics::StatusAttached) {
            member->setStatus(GroupSemantics::StatusRemove);
        } else if (member->status() == GroupSemantics::StatusAdd) {
            m_memberModel->removeAt(row);
            Q_EMIT manuallyModified();
        }
        // The loop has to end here, as removeAt() may have changed the very list it walks; only
        // the first member with the guid is handled.
        return;
    }
}

QString GroupObject::contextLevel(const QString& type, const QString& guid) const
{
    const QJsonArray entries = m_contextAccess.value(type).toArray();
    const int row = indexOfContext(entries, guid);
    // An empty string means that no entry exists, which differs from an entry with the level
    // "none".
    return row < 0 ? QString() : entries.at(row).toObject().value(AccessKey).toString();
}

void GroupObject::setContextLevel(const QString& type, const QString& guid, const QString& level)
{
    // An unknown level is refused here, because contextAccessToServer() would turn it into an
    // empty list of rights, the same as "none".
    if (type.isEmpty() || guid.isEmpty() || (level != LevelNone && level != LevelRead && level != LevelFull))
        return;
    QJsonObject edited = m_contextAccess;
    QJsonArray entries = edited.value(type).toArray();
    const QJsonObject entry{{GroupGuidKey, guid}, {AccessKey, level}};
    const int row = indexOfContext(entries, guid);
    if (row < 0)
        entries.append(entry);
    else
        entries.replace(row, entry);
    // The array taken out above is a copy, so it has to be put back for the change to count.
    edited.insert(type, entries);
    applyContextEdit(withSelfRestriction(edited));
}

void GroupObject::removeContext(const QString& type, const QString& guid)
{
    QJsonObject edited = m_contextAccess;
    QJsonArray entries = edited.value(type).toArray();
    const int row = indexOfContext(entries, guid);
    if (row < 0)
        return;
    entries.removeAt(row);
    // A type without entries loses its key, as in the form built from a server record; otherwise
    // the comparison in applyContextEdit() would see a difference where there is none.
    if (entries.isEmpty())
        edited.remove(type);
    else
        edited.insert(type, entries);
    applyContextEdit(withSelfRestriction(edited));
}

// Adds or removes the group's own entry to fit the other entries. For group "g1", setting "u1" of
// type "user" to "none" gives {"user": [u1 none], "group": [g1 read]}. Removing u1 again leaves
// only the own entry, which then goes too, and the result is empty.
QJsonObject GroupObject::withSelfRestriction(QJsonObject contextAccess) const
{
    bool listsContexts = false;
    // Looks for an entry other than the group's own. The own entry does not count, or it would
    // keep itself alive after the last real context has gone.
    for (auto type = contextAccess.constBegin(); type != contextAccess.constEnd() && !listsContexts; ++type) {
        for (const QJsonValue& entry : type.value().toArray()) {
            if (type.key() != GroupType || entry.toObject().value(GroupGuidKey).toString() != m_guid)
                listsContexts = true;
        }
    }
    QJsonArray groups = contextAccess.value(GroupType).toArray();
    const int self = indexOfContext(groups, m_guid);
    // The server restricts only a user who holds a context right somewhere: the group's own
    // entry carries one, so that "none" on every listed context still means no access.
    const QJsonObject selfEntry{{GroupGuidKey, m_guid}, {AccessKey, LevelRead}};
    // While other contexts are listed the own entry is always "read", replacing any level set for
    // it. A group without a guid gets none, as there is nothing to name it by.
    if (listsContexts && !m_guid.isEmpty()) {
        if (self < 0)
            groups.append(selfEntry);
        else
            groups.replace(self, selfEntry);
    } else if (self >= 0) {
        groups.removeAt(self);
    }
    if (groups.isEmpty())
        contextAccess.remove(GroupType);
    else
        contextAccess.insert(GroupType, groups);
    return contextAccess;
}

void GroupObject::applyContextEdit(const QJsonObject& contextAccess)
{
    // An edit that ends in the same content, such as setting a level the context already has,
    // neither signals nor marks the group dirty.
    if (contextAccess == m_contextAccess)
        return;
    setContextAccess(contextAccess);
    m_dirtyObject->setToDirty();
}

QJsonObject GroupObject::toJson() const
{
    QJsonObject item{{QStringLiteral("groupType"), GroupSemantics::stringFromType(m_groupType)},
                     {QStringLiteral("access"), QJsonArray::fromStringList(m_access)},
                     {QStringLiteral("contextAccess"), contextAccessToServer(m_contextAccess)}};
    // The guid of a pending group was made locally and means nothing to the server, so it is not
    // sent.
    if (m_status != GroupSemantics::StatusAdd)
        item.insert(QStringLiteral("guid"), m_guid);
    if (!m_name.isEmpty())
        item.insert(QStringLiteral("name"), m_name);
    // A removal needs no member list, so the item ends here.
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
    // An attached group is sent without an "action" key: a pending role gives "add" and no guid, a
    // loaded one its guid and no action.
    if (m_status == GroupSemantics::StatusAdd)
        item.insert(QStringLiteral("action"), QStringLiteral("add"));
    return item;
}

// Does not read the guid from the record; the object has it from makeGroupObject().
void GroupObject::fromJson(const QJsonObject& group)
{
    setGroupType(GroupSemantics::typeFromString(group.value(QStringLiteral("groupType")).toString()));
    setAccess(stringsOf(group.value(QStringLiteral("access")).toArray()));
    setContextAccess(contextAccessFromServer(group.value(QStringLiteral("contextAccess")).toObject()));
    setName(group.value(QStringLiteral("name")).toString());
    syncMembers(group.value(QStringLiteral("members")).toArray());
    // Has to follow all the setters and the member sync, as they mark the group dirty on every
    // difference.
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
    // Members still named by the server keep their objects and become attached and clean again
    // through their fromJson(); new guids get a member with the removal and dirty wiring.
    m_memberModel->syncByKey(
        guids, byGuid, [](GroupMember* member, const QJsonObject& element) { member->fromJson(element); },
        [this](const QString& guid) { return makeGroupMember(guid); });
}

void GroupObject::setLineTreeNode(LineTreeNode* node)
{
    if (node == m_lineTreeNode)
        return;
    // Unlinks while m_lineTreeNode still names the old node, which would otherwise stay tied to
    // this group.
    GroupStatusLink::unlink(m_lineTreeNode, this);
    m_lineTreeNode = node;
    GroupStatusLink::link<GroupObject>(node, this);
}

// Turns the lists per type into one object keyed by guid: {"user": [{"guid": "u1", "access":
// "full"}]} becomes {"u1": {"type": "user", "access": [read id, write id]}}.
QJsonObject GroupObject::contextAccessToServer(const QJsonObject& clientForm)
{
    const QString read = AccessRightsSemantics::idFromEnum(AccessRightsSemantics::ReadContext);
    const QString write = AccessRightsSemantics::idFromEnum(AccessRightsSemantics::WriteContext);
    QJsonObject serverForm;
    for (auto type = clientForm.constBegin(); type != clientForm.constEnd(); ++type) {
        for (const QJsonValue& value : type.value().toArray()) {
            const QJsonObject entry = value.toObject();
            const QString level = entry.value(QStringLiteral("access")).toString();
            // Stays empty for "none". The entry is still sent, so the context remains listed with
            // no rights instead of disappearing.
            QJsonArray rights;
            if (level == LevelFull)
                rights = QJsonArray{read, write};
            else if (level == LevelRead)
                rights = QJsonArray{read};
            // The guid alone is the key, so if it were listed under two types the later one would
            // replace the earlier.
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
        // Any rights without the write id count as "read". The write id alone already gives
        // "full", which goes back to the server as both rights.
        QString level = LevelRead;
        if (rights.isEmpty())
            level = LevelNone;
        else if (rights.contains(write))
            level = LevelFull;
        // The hash creates an empty list the first time a type appears, so each type in the result
        // has at least one entry.
        byType[value.value(QStringLiteral("type")).toString()].append(
            QJsonObject{{QStringLiteral("guid"), context.key()}, {QStringLiteral("access"), level}});
    }
    QJsonObject clientForm;
    for (auto type = byType.constBegin(); type != byType.constEnd(); ++type)
        clientForm.insert(type.key(), type.value());
    return clientForm;
}
