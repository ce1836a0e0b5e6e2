#pragma once

#include <QDataStream>
#include <QObject>
#include <QString>

namespace AppServer {

// The credentials every request carries: a user name (or user guid) and a password hash.
class AuthData : public QObject
{
    Q_OBJECT

public:
    explicit AuthData(QObject* parent = nullptr);
    AuthData(const QString& user, const QString& pass, QObject* parent = nullptr);
    AuthData(const AuthData& other);
    // Assigning a null AuthData (both strings null) changes nothing.
    AuthData& operator=(const AuthData& other);

    void setUser(const QString& user) { this->user = user; }
    void setPass(const QString& pass) { this->pass = pass; }
    bool isNull() const;

    QString user;
    QString pass;
};

QDataStream& operator<<(QDataStream& stream, const AuthData& auth);
QDataStream& operator>>(QDataStream& stream, AuthData& auth);

} // namespace AppServer
