#pragma once

#include <QObject>
#include <QString>

// One user named by guid, as editors hold the user a field refers to (an assignee, say).
class UserReference : public QObject
{
    Q_OBJECT
    /// The user's guid; null for none.
    Q_PROPERTY(QString userGuid READ userGuid WRITE setUserGuid NOTIFY userGuidChanged FINAL)

public:
    explicit UserReference(QObject* parent = nullptr);

    QString userGuid() const { return m_userGuid; }
    // Stores and notifies only a differing guid.
    void setUserGuid(const QString& guid);
    // A null guid; notifies when it changed.
    Q_INVOKABLE void clear() { setUserGuid(QString()); }

Q_SIGNALS:
    void userGuidChanged();

private:
    QString m_userGuid;
};
