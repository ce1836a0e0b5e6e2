/*
 * Setters for one row of a link list, each dropping a repeated value so that a change signal means
 * a real change. Type and status also feed the row's dirty state, while entity type and name are
 * descriptive and leave it alone.
 */
#include "linksitem.h"

#include "session/dirtyobject.h"

LinksItem::LinksItem(QObject* parent)
    : QObject(parent)
    , m_dirtyObject(new DirtyObject(this))
{
}

void LinksItem::setGuid(const QString& guid)
{
    if (guid == m_guid)
        return;
    m_guid = guid;
    Q_EMIT guidChanged();
    // Wipes dirtiness from earlier type or status changes too, so a row that must end up dirty
    // gets its guid first.
    m_dirtyObject->clear();
}

void LinksItem::setLinkType(LinkSemantics::LinkType linkType)
{
    if (linkType == m_linkType)
        return;
    m_linkType = linkType;
    Q_EMIT linkTypeChanged();
    m_dirtyObject->setDirty(true);
}

void LinksItem::setStatus(LinkSemantics::Status status, bool setDirty)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
    // With setDirty false the dirty state stays as it was; it is not cleared.
    if (setDirty)
        m_dirtyObject->setDirty(true);
}

void LinksItem::setEntityType(EntitySemantics::EntityType entityType)
{
    if (entityType == m_entityType)
        return;
    m_entityType = entityType;
    Q_EMIT entityTypeChanged();
}

void LinksItem::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT nameChanged();
}

bool LinksItem::isPending() const
{
    return m_status == LinkSemantics::StatusAdd || m_status == LinkSemantics::StatusRemove;
}
