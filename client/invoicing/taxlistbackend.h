#pragma once

#include "session/dirtyobject.h"
#include "framework/genericmodel.h"
#include "invoicing/tax.h"

#include <QJsonArray>
#include <QObject>

// The editable list behind every tax list of the views, as a tax array in and out. Every tax of
// the list has the backend as parent and its dirty object under the list's; taxes leaving the
// list are released with deleteLater.
//
// GUI thread only.
class TaxListBackend : public QObject
{
    Q_OBJECT
    /// The backend itself.
    Q_PROPERTY(TaxListBackend* object READ object CONSTANT FINAL)
    /// The taxes in list order; row views read the role "object".
    Q_PROPERTY(GenericModelBase* model READ model CONSTANT FINAL)
    /// Dirty while any tax of the list is.
    Q_PROPERTY(DirtyObject* dirtyObject READ dirtyObject CONSTANT FINAL)

public:
    explicit TaxListBackend(QObject* parent = nullptr);

    TaxListBackend* object() { return this; }
    GenericModelBase* model() const { return m_model; }
    GenericModel<Tax>* taxes() const { return m_model; }
    DirtyObject* dirtyObject() const { return m_dirtyObject; }

    Q_INVOKABLE QJsonArray toJson() const;
    // Only the taxes whose active flag is set.
    Q_INVOKABLE QJsonArray activeToJson() const;
    // Replaces the list by the taxes of a tax array, in order; ends clean, with modified().
    Q_INVOKABLE void fromJson(const QJsonArray& taxes);
    Q_INVOKABLE void clear();
    // Appends a clean, active tax of 0 % without name.
    Q_INVOKABLE void newTax();
    // Emits modified() also for a tax that is not in the list.
    Q_INVOKABLE void removeTax(Tax* tax);
    // Appends, inactive, each tax of a template array whose key the list did not hold before the
    // call; the taxes already there stay as they are.
    Q_INVOKABLE void merge(const QJsonArray& taxes);

    // A tax parented and connected to the list, not yet in the model.
    Tax* makeTax();

Q_SIGNALS:
    void modified();

private:
    GenericModel<Tax>* m_model;
    DirtyObject* m_dirtyObject;
};
