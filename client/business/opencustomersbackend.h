#pragma once

#include "business/opencustomer.h"
#include "business/openeditorlist.h"
#include "framework/genericmodel.h"
#include "session/sessionobject.h"

#include <QSortFilterProxyModel>
#include <QString>

class DirtyObject;
class ModifiedCustomersFilter;

// The customer editors open in the session: the current one (shown by the customer page) and
// every other one with unsaved changes, in the order they were opened. Opening a customer makes
// its editor current, reusing an open one with its changes, and closes every other clean editor.
// The dirty object is dirty while any open editor is, and the filter lists the dirty editors for
// the finder and the logout prompt.
//
// Every login (not a reconnect) closes all editors: another user must not see them.
//
// GUI thread only.
class OpenCustomersBackend : public SessionObject
{
    Q_OBJECT
    Q_PROPERTY(OpenCustomersBackend* object READ object CONSTANT)
    Q_PROPERTY(DirtyObject* dirtyObject READ dirtyObject CONSTANT)
    Q_PROPERTY(GenericModelBase* model READ model CONSTANT)
    Q_PROPERTY(QSortFilterProxyModel* modifiedCustomersFilter READ modifiedCustomersFilter CONSTANT)
    Q_PROPERTY(OpenCustomer* currentCustomer READ currentCustomer NOTIFY currentCustomerChanged)

public:
    explicit OpenCustomersBackend(QObject* parent = nullptr);

    OpenCustomersBackend* object() { return this; }
    DirtyObject* dirtyObject() const { return m_editors.dirtyObject(); }
    GenericModelBase* model() const { return m_editors.model(); }
    GenericModel<OpenCustomer>* editors() const { return m_editors.model(); }
    QSortFilterProxyModel* modifiedCustomersFilter() const;
    OpenCustomer* currentCustomer() const { return m_editors.current(); }

    // The first open editor of guid; null when none.
    Q_INVOKABLE OpenCustomer* findOpenCustomer(const QString& guid) const;
    // Removes the editor of guid, dropping its changes, once it is idle; the next editor (else
    // the previous one) becomes current when it was current.
    Q_INVOKABLE void closeCustomer(const QString& guid);
    // Ignored while an editor loads or saves. An empty guid shows no customer.
    Q_INVOKABLE void openCustomer(const QString& guid);

    // A new editor with the backend's session, not yet a row.
    OpenCustomer* createCustomer();
    void setCurrentCustomer(OpenCustomer* editor);
    // Closes every editor that is neither current nor dirty.
    void closeUnmodifiedCustomers();

public Q_SLOTS:
    void clear();

Q_SIGNALS:
    void currentCustomerChanged();
    void customerOpened(QString guid);
    void customerClosed(QString guid);

protected:
    void onSessionChanged() override;

private:
    OpenEditorList<OpenCustomer> m_editors;
    ModifiedCustomersFilter* m_filter;
};
