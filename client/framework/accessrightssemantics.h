#pragma once

#include <QObject>
#include <QString>

// The vocabulary of access rights as the client names them: the rights the server lists by
// their identifiers ("write_task", "login", ...) as one enumeration that QML reads through the
// context property "orvoAccessRightsSemantics". One object per process (instance()).
class AccessRightsSemantics : public QObject
{
    Q_OBJECT

public:
    enum Access
    {
        WriteProject = 0,
        WriteTask = 1,
        WriteUser = 2,
        WriteTags = 3,
        WriteGroups = 4,
        WriteInvoice = 5,
        WriteTemplate = 7,
        Login = 8,
        ReadContext = 9,
        WriteContext = 10
    };
    Q_ENUM(Access)

    static AccessRightsSemantics* instance();

    // The right named by the server's identifier; WriteProject (0) for an unknown one.
    Q_INVOKABLE static AccessRightsSemantics::Access enumFromId(const QString& id);

private:
    AccessRightsSemantics() = default;
};
