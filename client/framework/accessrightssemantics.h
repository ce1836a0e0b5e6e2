#pragma once

#include <QObject>
#include <QHash>
#include <QString>
#include <QVariantList>

// The vocabulary of access rights: the rights the server grants, by their wire identifiers
// ("write_task", "login", ...) and German texts. QML reaches the one object (instance()) as the
// context property "orvoAccessRightsSemantics" and names the values through the uncreatable
// type (AccessRightsSemantics.WriteTags).
//
// GUI thread only.
class AccessRightsSemantics : public QObject
{
    Q_OBJECT
    /// The global rights (WriteProject ... Login) as ints in ascending order.
    Q_PROPERTY(QVariantList allAccess READ allAccess CONSTANT)

public:
    // Fixed to int: QML hands textFromEnum() and idFromEnum() any number, and only an
    // enumeration of a fixed type holds a value outside its enumerators without undefined
    // behaviour.
    enum Access : int
    {
        WriteProject = 0,
        WriteTask = 1,
        WriteUser = 2,
        WriteTags = 3,
        WriteGroups = 4,
        WriteInvoice = 5,
        WriteTemplate = 7,
        Login = 8,
        // Rights on one object, not global rights.
        ReadContext = 9,
        WriteContext = 10
    };
    Q_ENUM(Access)

    AccessRightsSemantics();

    static AccessRightsSemantics* instance();

    // The German text; empty for a value outside the table.
    Q_INVOKABLE static QString textFromEnum(AccessRightsSemantics::Access access);
    // The server's identifier; empty for a value outside the table.
    Q_INVOKABLE static QString idFromEnum(AccessRightsSemantics::Access access);
    // The global right of that identifier (exact comparison); WriteProject (0) for any other
    // text, "read_context" and "write_context" included.
    Q_INVOKABLE AccessRightsSemantics::Access enumFromId(const QString& id) const;

    QVariantList allAccess() const { return m_allAccess; }

private:
    QVariantList m_allAccess;
    QHash<QString, Access> m_byId;
};
