#pragma once

#include "framework/groupsemantics.h"

#include <QObject>
#include <QString>

// A kind of group as the group tree titles it: the employees (implicit groups) or the roles.
//
// GUI thread only.
class GroupTypeObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(GroupSemantics::GroupType groupType READ groupType NOTIFY groupTypeChanged FINAL)
    /// "Mitarbeiter" for implicit groups, "Rollen" for roles, empty for other kinds.
    Q_PROPERTY(QString text READ text NOTIFY groupTypeChanged FINAL)

public:
    explicit GroupTypeObject(QObject* parent = nullptr);

    GroupSemantics::GroupType groupType() const { return m_groupType; }
    void setGroupType(GroupSemantics::GroupType type);
    QString text() const;

Q_SIGNALS:
    void groupTypeChanged();

private:
    GroupSemantics::GroupType m_groupType = GroupSemantics::Null;
};
