#pragma once

#include <QObject>
#include <QString>

// The icon names of users in the control library's icon set, one object for the whole process
// (instance()); QML reaches it as the context property "orvoUserSemantics".
//
// GUI thread only.
class UserSemantics : public QObject
{
    Q_OBJECT
    /// A user.
    Q_PROPERTY(QString userIcon READ userIcon CONSTANT FINAL)
    /// Creating (inviting) a user.
    Q_PROPERTY(QString createUserIcon READ createUserIcon CONSTANT FINAL)
    /// Attaching a user to something.
    Q_PROPERTY(QString attachUserIcon READ attachUserIcon CONSTANT FINAL)

public:
    enum class Type
    {
        Unknown = 0,
        User = 1,
        user = 2,
        Business = 3
    };
    Q_ENUM(Type)

    static UserSemantics* instance();

    static QString userIcon() { return QStringLiteral("community/account"); }
    static QString createUserIcon() { return QStringLiteral("community/plus"); }
    static QString attachUserIcon() { return QStringLiteral("community/attachment"); }

private:
    UserSemantics() = default;
};
