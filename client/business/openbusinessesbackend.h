#pragma once

#include "business/openbusiness.h"
#include "business/openeditorlist.h"
#include "framework/genericmodel.h"
#include "session/sessionobject.h"

#include <QSortFilterProxyModel>
#include <QString>

class DirtyObject;
class ModifiedBusinessesFilter;

// The business editors open in the session: the current one (shown by the business page) and
// every other one with unsaved changes, in the order they were opened. Opening a business makes
// its editor current, reusing an open one with its changes, and closes every other clean editor.
// The dirty object is dirty while any open editor is, and the filter lists the dirty editors for
// the finder and the logout prompt.
//
// Every login (not a reconnect) closes all editors: another user must not see them.
//
// GUI thread only.
class OpenBusinessesBackend : public SessionObject
{
    Q_OBJECT
    Q_PROPERTY(OpenBusinessesBackend* object READ object CONSTANT)
    Q_PROPERTY(DirtyObject* dirtyObject READ dirtyObject CONSTANT)
    Q_PROPERTY(GenericModelBase* model READ model CONSTANT)
    Q_PROPERTY(QSortFilterProxyModel* modifiedBusinessesFilter READ modifiedBusinessesFilter CONSTANT)
    Q_PROPERTY(OpenBusiness* currentBusiness READ currentBusiness NOTIFY currentBusinessChanged)

public:
    explicit OpenBusinessesBackend(QObject* parent = nullptr);

    OpenBusinessesBackend* object() { return this; }
    DirtyObject* dirtyObject() const { return m_editors.dirtyObject(); }
    GenericModelBase* model() const { return m_editors.model(); }
    GenericModel<OpenBusiness>* editors() const { return m_editors.model(); }
    QSortFilterProxyModel* modifiedBusinessesFilter() const;
    OpenBusiness* currentBusiness() const { return m_editors.current(); }

    // The first open editor of guid; null when none.
    Q_INVOKABLE OpenBusiness* findOpenBusiness(const QString& guid) const;
    // Removes the editor of guid, dropping its changes, once it is idle; the next editor (else
    // the previous one) becomes current when it was current.
    Q_INVOKABLE void closeBusiness(const QString& guid);
    // Ignored while an editor loads or saves. An empty guid shows no business.
    Q_INVOKABLE void openBusiness(const QString& guid);

    // A new editor with the backend's session, not yet a row.
    OpenBusiness* createBusiness();
    void setCurrentBusiness(OpenBusiness* editor);
    // Closes every editor that is neither current nor dirty.
    void closeUnmodifiedBusinesses();

public Q_SLOTS:
    void clear();

Q_SIGNALS:
    void currentBusinessChanged();
    void businessOpened(QString guid);
    void businessClosed(QString guid);

protected:
    void onSessionChanged() override;

private:
    OpenEditorList<OpenBusiness> m_editors;
    ModifiedBusinessesFilter* m_filter;
};
