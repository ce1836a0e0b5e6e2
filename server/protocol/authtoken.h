#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

namespace AppServer {

class ProtocolEvent;
class Session;

// The identity one received event claims and the verdict on it. A request's token is a child
// of its event; the authentication cache keeps a copy of the last one.
class AuthToken : public QObject
{
    Q_OBJECT

public:
    // Child of event; the session comes from the event's hub, when there is one.
    explicit AuthToken(ProtocolEvent* event);
    // No session.
    explicit AuthToken(QObject* parent = nullptr);

    // Copies the seven strings and the access state; the own session stays.
    AuthToken& operator=(const AuthToken& other);

    void setUser(const QString& value) { m_user = value; }
    void setUserGuid(const QString& value) { m_userGuid = value; }
    void setPass(const QString& value) { m_pass = value; }
    void setModuleName(const QString& value) { m_moduleName = value; }
    void setFunctionName(const QString& value) { m_functionName = value; }
    void setRequestGuid(const QString& value) { m_requestGuid = value; }
    void setEventId(const QString& value) { m_eventId = value; }

    QString user() const { return m_user; }
    QString userGuid() const { return m_userGuid; }
    QString pass() const { return m_pass; }
    QString moduleName() const { return m_moduleName; }
    QString functionName() const { return m_functionName; }
    QString requestGuid() const { return m_requestGuid; }
    QString eventId() const { return m_eventId; }

    void setAccessGranted() { m_access = 1; }
    void setAccessDenied() { m_access = 0; }
    bool isAccessGranted() const { return m_access == 1; }

    // Set by the authenticator for a granted user who lacks the "login" right: the dispatcher
    // answers such a request AccessDenied instead of running it. Decided anew for every
    // request, so neither copied nor cached.
    void setLoginRefused(bool refused) { m_loginRefused = refused; }
    bool isLoginRefused() const { return m_loginRefused; }

    // The session that received the request; null once it is gone or when there was none.
    Session* session() const;
    // ModulePropMapper::idFromName(moduleName()); 0 for a module never registered.
    int moduleId() const;

    // Called on the cached token C for a new token R: when R's user names C's user guid, or
    // R's user guid equals C's, or R's user equals C's user, the answer is whether the
    // passwords are equal; otherwise false. The two guid tests count only when C holds a user
    // guid (it was granted), so a refused token matches only the same user name. Null and
    // empty strings compare equal.
    bool matchRequested(const AuthToken& requested) const;
    // Granted other: take its user and user guid and grant; otherwise deny and keep both.
    void copyAccess(const AuthToken& other);

private:
    QString m_user;
    QString m_userGuid;
    QString m_pass;
    QString m_moduleName;
    QString m_functionName;
    QString m_requestGuid;
    QString m_eventId;
    qint32 m_access = 0;
    bool m_loginRefused = false;
    // The session, while m_sessionObject (the same object) exists.
    Session* m_session = nullptr;
    QPointer<QObject> m_sessionObject;
};

} // namespace AppServer
