#pragma once

#include "framework/genericmodel.h"
#include "session/sessionobject.h"
#include "users/openuser.h"

#include <QSortFilterProxyModel>
#include <QString>

class DirtyObject;
class ModifiedUsersFilter;

// The user pages the user has open: the current editor plus every editor with unsaved changes,
// in the order they were opened. Opening a user makes its editor current (a listed one with its
// unsaved changes) and closes every other clean editor. The main window keeps one ("openUsers");
// the prompt before logging out saves the dirty editors of model.
//
// Each login of the session (not a reconnect) closes every editor, dirty ones included: they
// belong to the user who was logged in.
//
// GUI thread only.
class OpenUsersBackend : public SessionObject
{
    Q_OBJECT
    /// The backend itself, for delegates.
    Q_PROPERTY(OpenUsersBackend* object READ object CONSTANT FINAL)
    /// Dirty while any open editor is.
    Q_PROPERTY(DirtyObject* dirtyObject READ dirtyObject CONSTANT FINAL)
    /// The open editors (OpenUser), in opening order.
    Q_PROPERTY(GenericModelBase* model READ model CONSTANT FINAL)
    /// The open editors with unsaved changes.
    Q_PROPERTY(QSortFilterProxyModel* modifiedUsersFilter READ modifiedUsersFilter CONSTANT FINAL)
    /// The editor the user page shows; null for none.
    Q_PROPERTY(OpenUser* currentUser READ currentUser NOTIFY currentUserChanged FINAL)

public:
    explicit OpenUsersBackend(QObject* parent = nullptr);

    OpenUsersBackend* object() { return this; }
    DirtyObject* dirtyObject() const { return m_dirtyObject; }
    GenericModelBase* model() const { return m_model; }
    GenericModel<OpenUser>* editors() const { return m_model; }
    QSortFilterProxyModel* modifiedUsersFilter() const;
    OpenUser* currentUser() const { return m_currentUser; }

    // First listed editor of the user; null for none.
    Q_INVOKABLE OpenUser* findOpenUser(const QString& guid) const;
    // Closes the editor of guid, unsaved changes and all; a neighbour becomes current when it was.
    Q_INVOKABLE void closeUser(const QString& guid);
    // Makes the user's editor current, loading a new one when none is listed; an empty guid
    // shows no editor.
    Q_INVOKABLE void openUser(const QString& guid);

    // A new editor with the backend's session and wiring, not listed yet.
    OpenUser* createUser();
    void setCurrentUser(OpenUser* editor);
    // Closes every clean editor but the current one.
    void closeUnmodifiedUsers();

public Q_SLOTS:
    // Closes every editor.
    void clear();

Q_SIGNALS:
    void currentUserChanged();
    void userOpened(QString guid);
    void userClosed(QString guid);

protected:
    void onSessionChanged() override;

private:
    DirtyObject* m_dirtyObject = nullptr;
    GenericModel<OpenUser>* m_model = nullptr;
    ModifiedUsersFilter* m_filter = nullptr;
    OpenUser* m_currentUser = nullptr;
};
