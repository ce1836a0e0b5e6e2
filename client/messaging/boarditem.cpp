/*
 * Holds the values of one board entity and emits a change signal only when a value differs, so
 * applying the same board data again stays quiet.
 */
#include "boarditem.h"

BoardItem::BoardItem(QObject* parent)
    : SessionObject(parent)
{
}

void BoardItem::setGuid(const QString& guid)
{
    if (guid == m_guid)
        return;
    m_guid = guid;
    Q_EMIT guidChanged();
}

void BoardItem::setEntityType(EntitySemantics::EntityType type)
{
    if (type == m_entityType)
        return;
    m_entityType = type;
    Q_EMIT entityTypeChanged();
}

void BoardItem::setRefProps(const QJsonObject& props)
{
    if (props == m_refProps)
        return;
    m_refProps = props;
    Q_EMIT refPropsChanged();
}

// An element without "properties" empties the ones held before.
void BoardItem::fromJson(const QJsonObject& object)
{
    setEntityType(EntitySemantics::entityTypeFromString(object.value(QStringLiteral("entityType")).toString()));
    setRefProps(object.value(QStringLiteral("properties")).toObject());
}

// Goes through the setters, so watchers of the target hear of a value that differs.
BoardItem& BoardItem::operator=(const BoardItem& other)
{
    setGuid(other.m_guid);
    setEntityType(other.m_entityType);
    return *this;
}
