#pragma once

#include "session/sessionobject.h"

#include <QString>

// One user as lists and the client session show it, named by the user's guid. The session keeps
// one for the logged-in user; its guid is the session's logged-in user guid.
//
// So far the guid; the user's name and photo, read from the session's user cache (changed()
// when that record changes), come with the user cache.
//
// GUI thread only.
class UserListDataItem : public SessionObject
{
    Q_OBJECT
    /// The user's guid, braces included; empty for none.
    Q_PROPERTY(QString userGuid READ userGuid WRITE setUserGuid NOTIFY userGuidChanged FINAL)

public:
    explicit UserListDataItem(QObject* parent = nullptr);

    QString userGuid() const { return m_userGuid; }
    // Does nothing for the current guid; otherwise stores it and emits userGuidChanged().
    void setUserGuid(const QString& guid);

Q_SIGNALS:
    void userGuidChanged();
    // The user's record changed.
    void changed();

private:
    QString m_userGuid;
};
