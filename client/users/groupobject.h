#pragma once

#include "framework/accessrightssemantics.h"
#include "framework/genericmodel.h"
#include "framework/groupsemantics.h"
#include "session/linetreenode.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class BusyObject;
class DirtyObject;
class GroupMember;
class OrvoSession;

// One user group as an editor holds it: a user's implicit group (that user's own rights), a
// role (a named group of users) or a chat group, with its general rights, its rights per
// context object, its members, and what the next save does with it.
//
// The context rights are kept in the form the pages edit: per entity type name ("project",
// "board", "group") a list of {"guid", "access": "none" | "read" | "full"}. The server speaks
// them per context guid with lists of right ids; fromJson and toJson convert.
//
// A user's restriction lives in the user's implicit group: once it names a project or a board,
// an entry under "group" naming the group itself (level "read") makes the server hold the user
// to the listed contexts, and with the last listed context that entry goes too.
//
// Edits of the name, the rights, the status or the members make the group dirty, and so do the
// context edits below (contextLevel and its siblings); assigning the context rights as a whole
// does not (the page writes them back while showing them).
//
// GUI thread only.
class GroupObject : public QObject
{
    Q_OBJECT
    /// Set by the owning list; the record itself does not use it.
    Q_PROPERTY(OrvoSession* session READ session WRITE setSession NOTIFY sessionChanged FINAL)
    /// The members in list order; roles are GroupMember's properties.
    Q_PROPERTY(GenericModelBase* memberModel READ memberModel CONSTANT FINAL)
    /// Guid of the group; one made on the client carries a guid the server never sees.
    Q_PROPERTY(QString guid READ guid NOTIFY guidChanged FINAL)
    /// Name of the group; roles carry one.
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged FINAL)
    /// Ids of the general rights the group grants, in the order held.
    Q_PROPERTY(QStringList access READ access NOTIFY accessChanged FINAL)
    Q_PROPERTY(GroupSemantics::GroupType groupType READ groupType NOTIFY groupTypeChanged FINAL)
    /// What the next save does with the group.
    Q_PROPERTY(GroupSemantics::Status status READ status WRITE setStatus NOTIFY statusChanged FINAL)
    /// Busy while the owning list waits for the server.
    Q_PROPERTY(BusyObject* busyObject READ busyObject CONSTANT FINAL)
    /// Dirty while the group or one of its members changed since the last load.
    Q_PROPERTY(DirtyObject* dirtyObject READ dirtyObject CONSTANT FINAL)
    /// The record itself, for list delegates.
    Q_PROPERTY(GroupObject* object READ object CONSTANT FINAL)
    /// Rights per context object, by entity type name (see the class comment).
    Q_PROPERTY(QJsonObject contextAccess READ contextAccess WRITE setContextAccess NOTIFY contextAccessChanged FINAL)

public:
    Q_INVOKABLE explicit GroupObject(QObject* parent = nullptr);

    OrvoSession* session() const { return m_session; }
    GenericModelBase* memberModel() const { return m_memberModel; }
    GenericModel<GroupMember>* members() const { return m_memberModel; }
    QString guid() const { return m_guid; }
    QString name() const { return m_name; }
    QStringList access() const { return m_access; }
    GroupSemantics::GroupType groupType() const { return m_groupType; }
    GroupSemantics::Status status() const { return m_status; }
    BusyObject* busyObject() const { return m_busyObject; }
    DirtyObject* dirtyObject() const { return m_dirtyObject; }
    GroupObject* object() { return this; }
    QJsonObject contextAccess() const { return m_contextAccess; }

    // Each assigns and signals only when the value differs.
    void setSession(OrvoSession* session);
    void setGuid(const QString& guid);
    void setName(const QString& name);
    void setAccess(const QStringList& access);
    void setGroupType(GroupSemantics::GroupType type);
    void setStatus(GroupSemantics::Status status);
    void setContextAccess(const QJsonObject& contextAccess);

    // Whether some right id held maps to access.
    Q_INVOKABLE bool hasAccess(AccessRightsSemantics::Access access) const;
    // Grants (appends the id) or withdraws (drops the first entry) one right; no change, no signal.
    Q_INVOKABLE void setAccess(AccessRightsSemantics::Access access, bool set);
    // A new user member, pending until the save. Does not look for an existing one.
    Q_INVOKABLE void addUserMember(const QString& guid);
    // The first member with the guid: a loaded one is flagged StatusRemove, a pending one
    // leaves the list at once.
    Q_INVOKABLE void removeUserMember(const QString& guid);
    // Level ("none", "read" or "full") of the context guid listed under the entity type name
    // type; empty when it is not listed.
    Q_INVOKABLE QString contextLevel(const QString& type, const QString& guid) const;
    // Lists the context under type with level, or changes its level, and makes the group dirty
    // when that changed something. An empty type or guid, or another level, changes nothing.
    Q_INVOKABLE void setContextLevel(const QString& type, const QString& guid, const QString& level);
    // Drops the context from type's list (an emptied list goes with it) and makes the group
    // dirty; a context not listed changes nothing.
    Q_INVOKABLE void removeContext(const QString& type, const QString& guid);
    // The item the group save takes for this group.
    Q_INVOKABLE QJsonObject toJson() const;
    // A record of the group load: type, rights, name and members; the status stays, the group
    // ends clean. The guid is read by the list.
    void fromJson(const QJsonObject& group);

    // A member made as a child of the group, its removal request and dirty state wired, not yet
    // listed.
    GroupMember* makeGroupMember(const QString& guid);

    // Shows the group on a tree node and keeps the two statuses equal both ways; null unlinks.
    void setLineTreeNode(LineTreeNode* node);
    LineTreeNode* lineTreeNode() const { return m_lineTreeNode; }

    // The server's form of the context rights from the client's, and back.
    static QJsonObject contextAccessToServer(const QJsonObject& clientForm);
    static QJsonObject contextAccessFromServer(const QJsonObject& serverForm);

Q_SIGNALS:
    void sessionChanged();
    void guidChanged();
    void nameChanged();
    void accessChanged();
    void groupTypeChanged();
    void statusChanged();
    // The member list changed by an edit (a member added, or a pending one dropped).
    void manuallyModified();
    // The page asks to remove the group; the owning list answers.
    void requestRemoval();
    void contextAccessChanged();

private:
    void syncMembers(const QJsonArray& members);
    // The context rights with the group's own entry present exactly while other contexts are
    // listed.
    QJsonObject withSelfRestriction(QJsonObject contextAccess) const;
    // Assigns the edited context rights; dirty when they differ.
    void applyContextEdit(const QJsonObject& contextAccess);

    OrvoSession* m_session = nullptr;
    GenericModel<GroupMember>* m_memberModel = nullptr;
    QString m_guid;
    QString m_name;
    QStringList m_access;
    QJsonObject m_contextAccess;
    GroupSemantics::GroupType m_groupType = GroupSemantics::Null;
    GroupSemantics::Status m_status = GroupSemantics::StatusAttached;
    QPointer<LineTreeNode> m_lineTreeNode;
    BusyObject* m_busyObject = nullptr;
    DirtyObject* m_dirtyObject = nullptr;
};
