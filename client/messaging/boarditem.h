#pragma once

#include "framework/entitysemantics.h"
#include "session/sessionobject.h"

#include <QJsonObject>
#include <QString>

// One entity on a kanban board (in practice a task): its guid, its type and the properties the
// server delivers with the board (name, responsible user, tags, root project). Made by its
// column; the properties stay empty until the board's next load.
//
// GUI thread only.
class BoardItem : public SessionObject
{
    Q_OBJECT
    Q_PROPERTY(BoardItem* object READ object CONSTANT)
    Q_PROPERTY(QString guid READ guid NOTIFY guidChanged)
    Q_PROPERTY(EntitySemantics::EntityType entityType READ entityType NOTIFY entityTypeChanged)
    Q_PROPERTY(QJsonObject refProps READ refProps NOTIFY refPropsChanged)

public:
    explicit BoardItem(QObject* parent = nullptr);

    BoardItem* object() { return this; }
    QString guid() const { return m_guid; }
    void setGuid(const QString& guid);
    EntitySemantics::EntityType entityType() const { return m_entityType; }
    void setEntityType(EntitySemantics::EntityType type);
    QJsonObject refProps() const { return m_refProps; }
    void setRefProps(const QJsonObject& props);

    // The type and the properties of one element of a column's "boardColumnItems"; the guid is
    // the column's key and is not read here.
    void fromJson(const QJsonObject& object);
    // Guid and type; the properties stay.
    BoardItem& operator=(const BoardItem& other);

Q_SIGNALS:
    void guidChanged();
    void entityTypeChanged();
    void refPropsChanged();

private:
    QString m_guid;
    EntitySemantics::EntityType m_entityType = EntitySemantics::EntityType(0);
    QJsonObject m_refProps;
};
