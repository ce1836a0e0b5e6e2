#pragma once

#include "session/sessionobject.h"

#include <QString>

class AsyncResult;
class DirtyObject;
class UserPersonalsBackend;

// One open user page: the user's profile editor (personals) with the dirty state and the
// outcome signals the page and the set of open user editors need. An empty userGuid stands for a
// user not created yet, which the first save invites.
//
// saved() (an existing user) and created() (a new one) come only after a save the server
// confirmed; a refused save keeps the editor dirty, and its result carries the refusal.
//
// GUI thread only.
class OpenUser : public SessionObject
{
    Q_OBJECT
    /// The editor itself, for delegates.
    Q_PROPERTY(OpenUser* object READ object CONSTANT FINAL)
    /// Dirty while the profile holds unsaved changes.
    Q_PROPERTY(DirtyObject* dirtyObject READ dirtyObject CONSTANT FINAL)
    /// The profile's fields, photo, rights and groups.
    Q_PROPERTY(UserPersonalsBackend* personals READ personals CONSTANT FINAL)
    /// The edited user; empty for a new one.
    Q_PROPERTY(QString userGuid READ userGuid NOTIFY userGuidChanged FINAL)

public:
    explicit OpenUser(QObject* parent = nullptr);

    OpenUser* object() { return this; }
    DirtyObject* dirtyObject() const { return m_dirtyObject; }
    UserPersonalsBackend* personals() const { return m_personals; }
    QString userGuid() const;

public Q_SLOTS:
    void load(const QString& guid);
    // Successful when the profile's save was; see UserPersonalsBackend::save().
    AsyncResult* save();
    // Drops the unsaved changes and reloads the user.
    void refresh();
    void clear();

Q_SIGNALS:
    void userGuidChanged();
    void saved();
    void created();

private:
    DirtyObject* m_dirtyObject = nullptr;
    UserPersonalsBackend* m_personals = nullptr;
};
