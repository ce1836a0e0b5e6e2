/*
 * Loads, edits and saves a list of groups, one request at a time. Loads, saves and reloads wait in
 * runInTurn(); sendLoad() and sendSave() then create a client whose lifetime keeps the list busy.
 * A load's answer ends in fromJson(), a confirmed save in onSaveConfirmed(), which queues a
 * reload. Edits change the groups and their members in place, and toJson() collects the result for
 * the next save. Apart from this, a long-lived push client reports changes made on the server,
 * which lead to a reload or a notice.
 */
#include "grouplistbackend.h"

#include "foundation/asyncresult.h"
#include "foundation/busyobject.h"
#include "session/dirtyobject.h"
#include "session/linetree.h"
#include "framework/requestoutcome.h"
#include "framework/responsetext.h"
#include "session/orvosession.h"
#include "users/groupclient.h"
#include "users/groupmember.h"
#include "users/grouptree.h"
#include "users/grouptypeobject.h"
#include "users/visiblegroupsfilter.h"

#include <QDebug>
#include <QHash>
#include <QUuid>

GroupListBackend::GroupListBackend(QObject* parent)
    : QObject(parent)
    , m_groupModel(new GenericModel<GroupObject>(this))
    , m_visibleGroupsModel(new VisibleGroupsFilter(this))
    , m_busyObject(new BusyObject(this))
    , m_dirtyObject(new DirtyObject(this))
    , m_roleTypeObject(new GroupTypeObject(this))
    , m_implicitTypeObject(new GroupTypeObject(this))
{
    m_visibleGroupsModel->setSourceModel(m_groupModel);
    m_visibleGroupsModel->setBackend(this);
    m_roleTypeObject->setGroupType(GroupSemantics::Role);
    m_implicitTypeObject->setGroupType(GroupSemantics::Implicit);
    // Edits signalled here mark the list dirty and rebuild the tree. Changes inside a group arrive
    // another way, through the objects wired in makeGroupObject().
    connect(this, &GroupListBackend::manuallyModified, m_dirtyObject, &DirtyObject::setToDirty);
    connect(this, &GroupListBackend::manuallyModified, this, &GroupListBackend::refreshLineTree);
}

GroupListBackend::~GroupListBackend()
{
    releasePushClient();
}

QSortFilterProxyModel* GroupListBackend::visibleGroupsModel() const
{
    return m_visibleGroupsModel;
}

void GroupListBackend::setSession(OrvoSession* session)
{
    if (session == m_session)
        return;
    // Drops every connection from the old session to this list, so a later login there no longer
    // subscribes for push events here.
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    releasePushClient();
    m_session = session;
    // Each group holds its own session pointer, so those already listed have to follow the change;
    // later ones get it in makeGroupObject().
    for (GroupObject* group : m_groupModel->items())
        group->setSession(session);
    m_dirtyObject->setSession(session);
    if (m_session) {
        // A session that is already logged in has sent its signal before this connection existed,
        // so it is subscribed directly. The connection stays for later logins.
        connect(m_session, &OrvoSession::sigLoggedIn, this, &GroupListBackend::subscribePushEvents);
        if (m_session->isLoggedIn())
            subscribePushEvents();
    }
    Q_EMIT sessionChanged();
}

void GroupListBackend::setIgnoredGroups(const QStringList& guids)
{
    if (guids == m_ignoredGroups)
        return;
    m_ignoredGroups = guids;
    Q_EMIT ignoredGroupsChanged();
}

void GroupListBackend::setFilterGroupName(const QString& name)
{
    if (name == m_filterGroupName)
        return;
    m_filterGroupName = name;
    Q_EMIT filterGroupNameChanged();
}

void GroupListBackend::setFilterContextGuid(const QString& guid)
{
    if (guid == m_filterContextGuid)
        return;
    m_filterContextGuid = guid;
    Q_EMIT filterContextGuidChanged();
}

void GroupListBackend::setFilterGroupTypeNames(const QStringList& names)
{
    if (names == m_filterGroupTypeNames)
        return;
    m_filterGroupTypeNames = names;
    Q_EMIT filterGroupTypeNamesChanged();
}

void GroupListBackend::runInTurn(const std::function<void()>& task)
{
    // The busy object runs every waiting task in one go once it is idle; a task that finds an
    // earlier one's request running waits for the next idle, so requests never overlap.
    const QPointer<GroupListBackend> self(this);
    // With tasks A, B and C waiting, the idle state starts A, whose request makes the list busy
    // again; B and C find it busy and queue anew. The next idle starts B and puts C back once
    // more. A task that sends nothing leaves the list idle, so the next one runs in the same go.
    m_busyObject->runWhenIdle([self, task] {
        if (!self)
            return;
        if (self->m_busyObject->isBusy())
            self->runInTurn(task);
        else
            task();
    });
}

void GroupListBackend::load(const QString& filterContextGuid, const QStringList& groupTypes)
{
    const QPointer<GroupListBackend> self(this);
    // The arguments are captured by value because the task may run long after the caller has
    // returned; the guarded pointer covers a list deleted in the meantime.
    runInTurn([self, filterContextGuid, groupTypes] {
        if (self)
            self->sendLoad(filterContextGuid, groupTypes);
    });
}

void GroupListBackend::refresh()
{
    // Fixes the context and types at the time of the call, whereas reloadOnce() reads them when
    // its turn comes.
    load(m_filterContextGuid, m_filterGroupTypeNames);
}

void GroupListBackend::reloadOnce()
{
    if (m_reloadQueued)
        return;
    m_reloadQueued = true;
    const QPointer<GroupListBackend> self(this);
    runInTurn([self] {
        if (!self)
            return;
        // Cleared before the request goes out: a push that arrives while this reload runs may
        // already describe newer data and must be able to queue another one.
        self->m_reloadQueued = false;
        // Read now and not when queued, so a save or load that ran in between and changed the
        // filter context is taken into account.
        self->sendLoad(self->m_filterContextGuid, self->m_filterGroupTypeNames);
    });
}

void GroupListBackend::sendLoad(const QString& filterContextGuid, const QStringList& groupTypes)
{
    if (!m_session)
        return;
    auto* client = m_session->createClient<AppServer::GroupClient>(OrvoSession::Main);
    if (!client)
        return;
    // Must come before runWhenIdle() below: the list is still idle at this point, and loaded() is
    // meant to wait for the end of this client.
    m_busyObject->busyDuringObjectLifetime(client);
    connect(client, &AppServer::GroupClient::sigGroupsLoaded, this, &GroupListBackend::onGroupsLoaded);
    const QPointer<GroupListBackend> self(this);
    m_busyObject->runWhenIdle([self] {
        if (self)
            Q_EMIT self->loaded();
    });
    // Remembered so that refresh() and reloadOnce() can repeat this load.
    setFilterContextGuid(filterContextGuid);
    setFilterGroupTypeNames(groupTypes);

    using ServerTypes = AppServer::GroupServer::GroupSemantics;
    QList<ServerTypes::GroupType> types;
    for (const QString& name : groupTypes)
        types.append(ServerTypes::typeFromDbName(name));
    // Without named types the default depends on the context: an empty guid asks for implicit
    // groups and roles, a guid such as "u1" for implicit and chat groups. The stored type names
    // stay empty, so a later reload chooses the default again from the context it has then.
    if (types.isEmpty()) {
        types = {ServerTypes::Implicit,
                 filterContextGuid.isEmpty() ? ServerTypes::Role : ServerTypes::Chat};
    }
    client->loadGroups(types, filterContextGuid, m_filterGroupName);
    client->setDone();
}

void GroupListBackend::onGroupsLoaded(const QJsonArray& groups)
{
    fromJson(groups);
}

AsyncResult* GroupListBackend::save(const QString& filterContextGuid)
{
    auto* result = new AsyncResult(this);
    // With no session there is nothing to send: the result ends here with neither success nor an
    // error set.
    if (!m_session) {
        result->setFinished();
        return result;
    }
    // Asked for during a load or another save, the save follows it with the values typed by then.
    const QPointer<GroupListBackend> self(this);
    // The caller may delete the result while the save waits; the save is then not sent at all.
    const QPointer<AsyncResult> pending(result);
    runInTurn([self, filterContextGuid, pending] {
        if (self && pending)
            self->sendSave(filterContextGuid, pending);
    });
    return result;
}

void GroupListBackend::sendSave(const QString& filterContextGuid, AsyncResult* result)
{
    // Checked again because the session may have been taken away while the save waited its turn.
    if (!m_session) {
        result->setFinished();
        return;
    }
    if (!filterContextGuid.isEmpty()) {
        setFilterContextGuid(filterContextGuid);
        // Memberships given to the object before it had a guid.
        for (GroupObject* group : m_groupModel->items()) {
            // An example is a new user whose page added a role before the user was saved: the
            // member has an empty guid. save("u1") gives it "u1" here, before toJson() below
            // writes the members.
            if (GroupMember* member = findMember(group, QString()))
                member->setGuid(filterContextGuid);
        }
    }
    auto* client = m_session->createClient<AppServer::GroupClient>(OrvoSession::Main);
    if (!client) {
        // The error is set before setFinished(), so whoever reacts to the end can read it; the
        // other failure paths keep this order.
        result->setError(ResponseText::Timeout);
        result->setFinished();
        return;
    }
    m_busyObject->busyDuringObjectLifetime(client);
    RequestOutcome::failOnRefusal(client, result, false);
    // The result is the context object, so deleting it also ends this connection. It may be
    // finished already by another path, and the first outcome stands.
    connect(client, &AppServer::GroupClient::sigGroupsSaved, result, [this, result](const QJsonObject& errorInfo) {
        if (result->isFinished())
            return;
        if (errorInfo.value(QStringLiteral("success")).toBool()) {
            onSaveConfirmed(result);
            return;
        }
        // The server's own German words for a refused item; without them the refusal's code
        // follows through the module's error.
        const QString reason = errorInfo.value(QStringLiteral("reason")).toString();
        if (!reason.isEmpty()) {
            result->setError(reason);
            result->setFinished();
        }
    });
    // Gone without an answer (the connection dropped): the server may not have the changes.
    connect(client, &QObject::destroyed, result, [result] {
        // The client is destroyed after an answered request too, so this handler runs then as
        // well; the check keeps it from overwriting the outcome already reported.
        if (result->isFinished())
            return;
        result->setError(ResponseText::Timeout);
        result->setFinished();
    });
    client->saveGroups(toJson());
    client->setDone();
}

void GroupListBackend::onSaveConfirmed(AsyncResult* result)
{
    // Cleared before the result finishes and saved() goes out, so listeners to either find the
    // list clean.
    m_dirtyObject->clear();
    result->setSuccess();
    result->setFinished();
    Q_EMIT saved();
    // New roles get their guids on the server, which no push names as one of the list's; the
    // reload brings them and drops what was removed.
    reloadOnce();
}

QJsonArray GroupListBackend::toJson() const
{
    QJsonArray items;
    // Includes groups flagged for removal, since their items carry the remove action to the
    // server.
    for (const GroupObject* group : m_groupModel->items())
        items.append(group->toJson());
    return items;
}

void GroupListBackend::fromJson(const QJsonArray& groups)
{
    // The list keeps the order of the array while the hash gives the record for a guid; if a guid
    // comes twice, the hash holds the later record.
    QStringList guids;
    QHash<QString, QJsonObject> byGuid;
    for (const QJsonValue& value : groups) {
        const QJsonObject group = value.toObject();
        const QString guid = group.value(QStringLiteral("guid")).toString();
        if (m_ignoredGroups.contains(guid))
            continue;
        guids.append(guid);
        byGuid.insert(guid, group);
    }
    // A group already listed is updated in place, which keeps pointers to it valid; a guid not
    // listed yet gets a new object with the list's wiring.
    m_groupModel->syncByKey(
        guids, byGuid, [](GroupObject* group, const QJsonObject& record) { group->fromJson(record); },
        [this](const QString& guid) { return makeGroupObject(guid); });
    // Comes last because the setters called during the sync mark groups dirty, and that can reach
    // the list's dirty object.
    m_dirtyObject->clear();
}

GroupObject* GroupListBackend::makeGroupObject(const QString& guid)
{
    auto* group = new GroupObject(this);
    group->setGuid(guid);
    group->setSession(m_session);
    m_busyObject->connectBusyObject(group->busyObject());
    m_dirtyObject->connectDirtyObject(group->dirtyObject());
    // The group sends this when a member was added or a pending one dropped, which changes the
    // nodes to show. Status changes need no rebuild, since the link between object and node
    // carries them.
    connect(group, &GroupObject::manuallyModified, this, &GroupListBackend::refreshLineTree);
    // The guid is read when the removal is requested, not when the group is made, so a guid set
    // later is the one looked up.
    connect(group, &GroupObject::requestRemoval, this, [this, group] { deleteGroup(group->guid()); });
    return group;
}

void GroupListBackend::clear()
{
    // The answer to a running request would fill the emptied list again.
    if (m_busyObject->isBusy()) {
        qDebug() << Q_FUNC_INFO << "is busy";
        return;
    }
    setFilterContextGuid(QString());
    setFilterGroupTypeNames(QStringList());
    m_dirtyObject->clear();
    m_groupModel->clear();
}

void GroupListBackend::createRoleGroup(const QString& name)
{
    // The guid only names the role here: the server makes its own when the role is added.
    GroupObject* group = makeGroupObject(QUuid::createUuid().toString());
    group->setGroupType(GroupSemantics::Role);
    group->setName(name);
    // With this status toJson() leaves out the local guid and adds the "add" action.
    group->setStatus(GroupSemantics::StatusAdd);
    // Appended before the signal, because the tree rebuild it triggers reads the model.
    m_groupModel->append(group);
    Q_EMIT manuallyModified();
}

// Works on the first group with the guid; an unknown guid gives row -1, for which no group is
// found. A group already flagged for removal matches neither branch and stays as it is.
void GroupListBackend::deleteGroup(const QString& guid)
{
    const int row = indexOfGroup(guid);
    GroupObject* group = m_groupModel->item(row);
    if (!group)
        return;
    // A group the server knows must stay listed so that the save can send its removal. The status
    // change marks it dirty by itself, so only the dropped pending group needs manuallyModified().
    if (group->status() == GroupSemantics::StatusAttached) {
        group->setStatus(GroupSemantics::StatusRemove);
    } else if (group->status() == GroupSemantics::StatusAdd) {
        m_groupModel->removeAt(row);
        Q_EMIT manuallyModified();
    }
}

QStringList GroupListBackend::visibleGroupGuids() const
{
    QStringList guids;
    for (int row = 0; row < m_visibleGroupsModel->rowCount(); ++row) {
        // Rows of the filtered model differ from those of the full one: if only groups 1 and 4 are
        // shown, visible row 1 is source row 4.
        const QModelIndex source = m_visibleGroupsModel->mapToSource(m_visibleGroupsModel->index(row, 0));
        if (const GroupObject* group = m_groupModel->item(source.row()))
            guids.append(group->guid());
    }
    return guids;
}

void GroupListBackend::addFilterContextMemberToGroup(const QJsonObject& group)
{
    const QString guid = group.value(QStringLiteral("guid")).toString();
    if (GroupObject* listed = findGroup(guid)) {
        // A member that is attached or pending already is left alone, so adding the context twice
        // does not list it twice.
        GroupMember* member = findMember(listed, m_filterContextGuid);
        if (!member)
            listed->addUserMember(m_filterContextGuid);
        else if (member->status() == GroupSemantics::StatusRemove)
            member->setStatus(GroupSemantics::StatusAttached);
    } else {
        // The group exists on the server: it saves as an update with the new member.
        GroupObject* added = makeGroupObject(guid);
        // The record has to be read before the member is added: fromJson() replaces the members
        // with those of the record and would drop the pending one.
        added->fromJson(group);
        added->addUserMember(m_filterContextGuid);
        m_groupModel->append(added);
    }
    // The change lies in the group's member list and not in the group's own row, so the filter is
    // told to evaluate its rows again.
    m_visibleGroupsModel->invalidate();
}

void GroupListBackend::removeFilterContextMemberFromGroup(const QString& groupGuid)
{
    GroupObject* group = findGroup(groupGuid);
    if (!group)
        return;
    GroupMember* member = findMember(group, m_filterContextGuid);
    if (!member)
        return;
    // A pending membership is unknown to the server and can simply go; an attached one is kept and
    // flagged, so that it can still be restored. One already flagged stays unchanged.
    if (member->status() == GroupSemantics::StatusAdd)
        group->members()->removeAt(group->members()->items().indexOf(member));
    else if (member->status() == GroupSemantics::StatusAttached)
        member->setStatus(GroupSemantics::StatusRemove);
    m_visibleGroupsModel->invalidate();
}

void GroupListBackend::removeFilterContextMemberFromLastGroup()
{
    // The last row is taken from the filtered model, so it is the last group the user sees, which
    // need not be the last in the list.
    const int rows = m_visibleGroupsModel->rowCount();
    if (rows == 0)
        return;
    const QString guid = m_visibleGroupsModel
                             ->data(m_visibleGroupsModel->index(rows - 1, 0), m_groupModel->roleFromName("guid"))
                             .toString();
    if (!guid.isEmpty())
        removeFilterContextMemberFromGroup(guid);
}

int GroupListBackend::indexOfGroup(const QString& guid) const
{
    const QVector<GroupObject*>& groups = m_groupModel->items();
    for (int row = 0; row < groups.size(); ++row) {
        if (groups.at(row)->guid() == guid)
            return row;
    }
    return -1;
}

GroupObject* GroupListBackend::findGroup(const QString& guid) const
{
    // Relies on item() giving null for row -1, as callers test the result for null.
    return m_groupModel->item(indexOfGroup(guid));
}

// An empty guid is a valid search key: sendSave() uses it to find the member that stands for an
// object without a guid yet.
GroupMember* GroupListBackend::findMember(GroupObject* group, const QString& guid)
{
    for (GroupMember* member : group->members()->items()) {
        if (member->guid() == guid)
            return member;
    }
    return nullptr;
}

void GroupListBackend::syncToLineTree(LineTree* tree)
{
    // Held weakly: once the tree is deleted the pointer is null, and refreshLineTree() does
    // nothing.
    m_lineTree = tree;
    if (tree)
        GroupTree::sync(this, tree);
}

void GroupListBackend::refreshLineTree()
{
    syncToLineTree(m_lineTree);
}

void GroupListBackend::subscribePushEvents()
{
    if (!m_session)
        return;
    // Runs at each login, so the previous client is let go first; two listening clients would
    // handle each push twice.
    releasePushClient();
    // Not registered with the busy object: this client lives as long as the subscription and would
    // keep the list busy, blocking every queued load and save.
    m_pushClient = m_session->createClient<AppServer::GroupClient>(OrvoSession::Main);
    if (!m_pushClient)
        return;
    m_pushClient->listenToPushEvent(AppServer::GroupClient::groupModifiedPushId());
    connect(m_pushClient.data(), &AppServer::GroupClient::sigPushGroupsModified, this,
            &GroupListBackend::onGroupsModified);
}

void GroupListBackend::onGroupsModified(const QStringList& guids, const QString& requestUserGuid)
{
    if (!m_session)
        return;
    // The first listed group named in the push decides and ends the loop, so a push naming five
    // groups of the list causes one reload or one notice. A push naming none of them is ignored.
    for (const GroupObject* group : m_groupModel->items()) {
        if (!guids.contains(group->guid()))
            continue;
        if (requestUserGuid == m_session->loggedInUserGuid())
            reloadOnce();
        else
            m_dirtyObject->processModifyByOtherUser(requestUserGuid);
        return;
    }
}

// May be called with no client, or after the client has gone, as the weak pointer is null then.
void GroupListBackend::releasePushClient()
{
    if (m_pushClient)
        m_pushClient->setDone();
    m_pushClient = nullptr;
}
