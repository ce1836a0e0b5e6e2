#pragma once

#include "session/dirtyobject.h"
#include "framework/genericmodel.h"
#include "invoicing/numbertemplate.h"

#include <QJsonArray>
#include <QObject>

// The editable list of a business's invoice number templates, as a number-template array
// ([{"string": ...}, ...]) in and out. Every template of the list has the backend as parent and
// its dirty object under the list's; templates leaving the list are released with deleteLater.
//
// GUI thread only.
class NumberTemplateListBackend : public QObject
{
    Q_OBJECT
    /// The backend itself.
    Q_PROPERTY(NumberTemplateListBackend* object READ object CONSTANT FINAL)
    /// The templates in list order; row views read the role "object".
    Q_PROPERTY(GenericModelBase* model READ model CONSTANT FINAL)
    /// Dirty while any template of the list is.
    Q_PROPERTY(DirtyObject* dirtyObject READ dirtyObject CONSTANT FINAL)

public:
    explicit NumberTemplateListBackend(QObject* parent = nullptr);

    NumberTemplateListBackend* object() { return this; }
    GenericModelBase* model() const { return m_model; }
    GenericModel<NumberTemplate>* templates() const { return m_model; }
    DirtyObject* dirtyObject() const { return m_dirtyObject; }

    Q_INVOKABLE QJsonArray toJson() const;
    // Replaces the list by the templates of jsa, in order; a stored string without the running
    // number leaves that template at the default. With ensureNotEmpty an empty jsa gives one
    // default template. Ends clean, with modified().
    Q_INVOKABLE void fromJson(const QJsonArray& jsa, bool ensureNotEmpty);
    Q_INVOKABLE void fromJson(const QJsonArray& jsa);
    Q_INVOKABLE void clear();
    // Appends a clean default template ("[[ Id ]]").
    Q_INVOKABLE void newNumberTemplate();
    // Emits modified() also for a template that is not in the list.
    Q_INVOKABLE void removeNumberTemplate(NumberTemplate* numberTemplate);

    // A clean template with the default string, parented and connected to the list, not yet in
    // the model.
    NumberTemplate* makeNumberTemplate();

Q_SIGNALS:
    void modified();

private:
    GenericModel<NumberTemplate>* m_model;
    DirtyObject* m_dirtyObject;
};
