#pragma once

#include <QObject>
#include <QString>

// Group types by the server's names, and the state of a group in an editor's list of groups.
// The names come from the server's own group vocabulary, so client and server cannot drift.
//
// GUI thread only.
class GroupSemantics : public QObject
{
    Q_OBJECT

public:
    // Fixed to int: QML hands stringFromType() any number, and only an enumeration of a fixed
    // type holds a value outside its enumerators without undefined behaviour.
    enum GroupType : int
    {
        Null = 0,
        Implicit = 1,
        Role = 2,
        Chat = 3
    };
    Q_ENUM(GroupType)

    enum Status
    {
        StatusUndefined = 0,
        StatusAttached = 1,
        StatusAdd = 2,
        StatusRemove = 3
    };
    Q_ENUM(Status)

    GroupSemantics();

    static GroupSemantics* instance();

    // Exact comparison; Null for any other text.
    Q_INVOKABLE static GroupSemantics::GroupType typeFromString(const QString& type);
    // Empty for Null and values outside the enumeration.
    Q_INVOKABLE static QString stringFromType(GroupSemantics::GroupType type);
};
