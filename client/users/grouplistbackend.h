#pragma once

#include "framework/genericmodel.h"
#include "users/groupobject.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>

#include <functional>

class AsyncResult;
class BusyObject;
class DirtyObject;
class GroupTypeObject;
class LineTree;
class OrvoSession;
class VisibleGroupsFilter;

namespace AppServer {
class GroupClient;
}

// A list of user groups loaded from the server and edited in place: all implicit groups and
// roles (the group tree), the roles matching a name (the role chooser), or the groups one object
// belongs to (a user's implicit group, roles or chat groups, the "filter context"). Every group
// is written back in one save, whatever changed.
//
// A save succeeds only when the server confirms it; a refusal, a time-out or a lost connection
// keeps the list as edited and dirty, and the result's error is the response code (for
// ResponseText; ResponseText::Timeout also when the connection went) or the server's German
// reason for a refused item. A save asked for while a load or save runs follows it.
//
// A change of listed groups pushed by the server reloads the list when the logged-in user made
// it, and shows the notice of another user's change otherwise.
//
// GUI thread only.
class GroupListBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(OrvoSession* session READ session WRITE setSession NOTIFY sessionChanged FINAL)
    /// The groups in list order; roles are GroupObject's properties.
    Q_PROPERTY(GenericModelBase* groupModel READ groupModel CONSTANT FINAL)
    /// The groups the filter context belongs to (attached or pending membership).
    Q_PROPERTY(QSortFilterProxyModel* visibleGroupsModel READ visibleGroupsModel CONSTANT FINAL)
    /// Busy while a request of the list runs.
    Q_PROPERTY(BusyObject* busyObject READ busyObject CONSTANT FINAL)
    /// Dirty while a group changed since the last load or save.
    Q_PROPERTY(DirtyObject* dirtyObject READ dirtyObject CONSTANT FINAL)
    /// Guid of the object whose memberships the list edits; empty for none.
    Q_PROPERTY(QString filterContextGuid READ filterContextGuid NOTIFY filterContextGuidChanged FINAL)
    /// The group type names of the last load.
    Q_PROPERTY(QStringList filterGroupTypeNames READ filterGroupTypeNames NOTIFY filterGroupTypeNamesChanged FINAL)
    /// Guids of groups a load leaves out; takes effect at the next load.
    Q_PROPERTY(QStringList ignoredGroups READ ignoredGroups WRITE setIgnoredGroups NOTIFY ignoredGroupsChanged FINAL)
    /// Name filter sent with every load; takes effect at the next load.
    Q_PROPERTY(QString filterGroupName READ filterGroupName WRITE setFilterGroupName NOTIFY filterGroupNameChanged FINAL)

public:
    explicit GroupListBackend(QObject* parent = nullptr);
    ~GroupListBackend() override;

    OrvoSession* session() const { return m_session; }
    void setSession(OrvoSession* session);
    GenericModelBase* groupModel() const { return m_groupModel; }
    GenericModel<GroupObject>* groups() const { return m_groupModel; }
    QSortFilterProxyModel* visibleGroupsModel() const;
    BusyObject* busyObject() const { return m_busyObject; }
    DirtyObject* dirtyObject() const { return m_dirtyObject; }
    QString filterContextGuid() const { return m_filterContextGuid; }
    QStringList filterGroupTypeNames() const { return m_filterGroupTypeNames; }
    QStringList ignoredGroups() const { return m_ignoredGroups; }
    void setIgnoredGroups(const QStringList& guids);
    QString filterGroupName() const { return m_filterGroupName; }
    void setFilterGroupName(const QString& name);

    // The owners of the group tree's two type nodes.
    GroupTypeObject* roleTypeObject() const { return m_roleTypeObject; }
    GroupTypeObject* implicitTypeObject() const { return m_implicitTypeObject; }

    // The guids visibleGroupsModel shows, in its order.
    Q_INVOKABLE QStringList visibleGroupGuids() const;
    // Adds the filter context to the group of that record (as GroupObject::toJson gives it):
    // back from StatusRemove, or a new pending member; a group the list lacks is appended.
    Q_INVOKABLE void addFilterContextMemberToGroup(const QJsonObject& group);
    // Takes the filter context out of the group: a pending membership goes at once, a loaded one
    // is flagged StatusRemove.
    Q_INVOKABLE void removeFilterContextMemberFromGroup(const QString& groupGuid);
    // The same for the last visible group (backspace in an empty chip field).
    Q_INVOKABLE void removeFilterContextMemberFromLastGroup();
    // Row of the first group with the guid; -1 for none.
    Q_INVOKABLE int indexOfGroup(const QString& guid) const;

    // A group made as a child of the list with its busy, dirty and removal wiring, not listed.
    GroupObject* makeGroupObject(const QString& guid);

public Q_SLOTS:
    // Empties the list and the filter context (not ignoredGroups, not the name filter); refused
    // with a debug line while busy.
    void clear();
    // Without a context: implicit groups and roles (or the types named). With one: the groups of
    // those types it belongs to (default implicit and chat groups). Runs once the list is idle;
    // loaded() follows the end of the request, also after a failure.
    void load(const QString& filterContextGuid = QString(), const QStringList& groupTypes = QStringList());
    // load() with the current filter context and types.
    void refresh();
    // Writes every group in one request; a non-empty guid first becomes the filter context and
    // goes to the first member without a guid in every group. Runs once the list is idle. The
    // result (owned by the list) succeeds only on the server's confirmation; then the list is
    // clean, saved() follows and the list reloads.
    AsyncResult* save(const QString& filterContextGuid = QString());
    // A new pending role, appended.
    void createRoleGroup(const QString& name);
    // A loaded group is flagged StatusRemove, a pending one leaves the list at once.
    void deleteGroup(const QString& guid);
    // Shows the list in tree (roles with their members, implicit groups) and keeps it in step
    // with later edits; null forgets the tree.
    void syncToLineTree(LineTree* tree);
    // Replaces the content with a loaded array of group records, keeping the group objects
    // that stay; the list ends clean.
    void fromJson(const QJsonArray& groups);
    // The save items of all groups, in list order.
    QJsonArray toJson() const;

Q_SIGNALS:
    void sessionChanged();
    void loaded();
    void saved();
    // A group was added or a pending one dropped by an edit.
    void manuallyModified();
    void filterContextGuidChanged();
    void filterGroupTypeNamesChanged();
    void ignoredGroupsChanged();
    void filterGroupNameChanged();

private Q_SLOTS:
    void onGroupsLoaded(const QJsonArray& groups);
    void subscribePushEvents();

private:
    void setFilterContextGuid(const QString& guid);
    void setFilterGroupTypeNames(const QStringList& names);
    // Runs task once the list is idle and no earlier task's request runs.
    void runInTurn(const std::function<void()>& task);
    // A reload with the current filter context and types, unless one is waiting already.
    void reloadOnce();
    void sendLoad(const QString& filterContextGuid, const QStringList& groupTypes);
    void sendSave(const QString& filterContextGuid, AsyncResult* result);
    void onSaveConfirmed(AsyncResult* result);
    void onGroupsModified(const QStringList& guids, const QString& requestUserGuid);
    void refreshLineTree();
    void releasePushClient();
    GroupObject* findGroup(const QString& guid) const;
    static GroupMember* findMember(GroupObject* group, const QString& guid);

    OrvoSession* m_session = nullptr;
    GenericModel<GroupObject>* m_groupModel = nullptr;
    VisibleGroupsFilter* m_visibleGroupsModel = nullptr;
    QPointer<AppServer::GroupClient> m_pushClient;
    BusyObject* m_busyObject = nullptr;
    DirtyObject* m_dirtyObject = nullptr;
    QString m_filterContextGuid;
    QStringList m_filterGroupTypeNames;
    QStringList m_ignoredGroups;
    QPointer<LineTree> m_lineTree;
    GroupTypeObject* m_roleTypeObject = nullptr;
    GroupTypeObject* m_implicitTypeObject = nullptr;
    QString m_filterGroupName;
    // A reload is queued: a confirmed save and its own push ask for one reload together.
    bool m_reloadQueued = false;
};
