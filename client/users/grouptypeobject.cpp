/*
 * Holds the kind of group a title stands for and derives the text from it on each call, so one
 * groupTypeChanged signal covers both properties.
 */
#include "grouptypeobject.h"

GroupTypeObject::GroupTypeObject(QObject* parent)
    : QObject(parent)
{
}

void GroupTypeObject::setGroupType(GroupSemantics::GroupType type)
{
    if (type == m_groupType)
        return;
    m_groupType = type;
    Q_EMIT groupTypeChanged();
}

QString GroupTypeObject::text() const
{
    switch (m_groupType) {
    case GroupSemantics::Implicit:
        return tr("Mitarbeiter", "RoleDisplay");
    case GroupSemantics::Role:
        return tr("Rollen", "RoleDisplay");
    default:
        return QString();
    }
}
