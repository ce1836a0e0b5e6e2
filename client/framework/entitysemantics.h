#pragma once

#include <QObject>
#include <QString>

// The entity types of the client, numbered as the application definition numbers them. The
// names are not kept here: both directions ask the process-wide entity-type registry, which
// the program fills at start whether or not its embedded server ever runs.
//
// GUI thread only.
class EntitySemantics : public QObject
{
    Q_OBJECT

public:
    enum EntityType
    {
        EntityAny = 0,
        EntityUser = 1,
        EntityFile = 2,
        EntityTag = 3,
        EntityGroup = 4,
        EntityTemplate = 5,
        EntitySnapshot = 6,
        EntityTask = 7,
        EntityProject = 8,
        EntityTimeEffort = 9,
        EntityMail = 10,
        EntityAction = 11,
        EntityEvent = 12,
        EntityNote = 13,
        EntityInvoice = 14,
        EntityOffer = 15,
        EntityLineItem = 16,
        EntityCustomer = 17,
        EntityBusiness = 18,
        EntityCalendar = 19,
        EntityAlarm = 20,
        EntityPublish = 21,
        EntityBoard = 22,
        EntityBoardColumn = 23
    };
    Q_ENUM(EntityType)

    EntitySemantics();

    static EntitySemantics* instance();

    // The registered type of exactly that name (case-sensitive); EntityAny for none.
    Q_INVOKABLE static EntitySemantics::EntityType entityTypeFromString(const QString& entityTypeName);
    // The registered name; empty when no type has that id.
    Q_INVOKABLE static QString stringFromEntityType(EntitySemantics::EntityType type);
};
