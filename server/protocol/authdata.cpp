/*
 * Holds a request's user and password strings and moves them through a QDataStream. Copies carry
 * only the two strings, never the parent. The stream has no marker between the fields, so both
 * operators must keep the order user, then pass.
 */
#include "authdata.h"

#include "payloadcodec.h"

namespace AppServer {

AuthData::AuthData(QObject* parent)
    : QObject(parent)
{
}

AuthData::AuthData(const QString& user, const QString& pass, QObject* parent)
    : QObject(parent)
    , user(user)
    , pass(pass)
{
}

AuthData::AuthData(const AuthData& other)
    : QObject(nullptr)
    , user(other.user)
    , pass(other.pass)
{
}

AuthData& AuthData::operator=(const AuthData& other)
{
    if (this == &other || other.isNull())
        return *this;
    user = other.user;
    pass = other.pass;
    return *this;
}

bool AuthData::isNull() const
{
    // An empty but non-null string counts as a value here, so assigning AuthData("", "") does
    // overwrite both strings.
    return user.isNull() && pass.isNull();
}

QDataStream& operator<<(QDataStream& stream, const AuthData& auth)
{
    stream << auth.user << auth.pass;
    return stream;
}

QDataStream& operator>>(QDataStream& stream, AuthData& auth)
{
    auth.user = PayloadCodec::readString(stream);
    auth.pass = PayloadCodec::readString(stream);
    return stream;
}

} // namespace AppServer
