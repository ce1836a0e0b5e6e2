#pragma once

#include "fieldvalueproperty.h"
#include "optionproperty.h"

namespace AppServer {

// The status of an entity: an option of "field_status_options" (see OptionProperty) that must
// be valid for the entity's type, with every change recorded in the status history.
//
// write:
// - the entity's current status (or no status when it has none and an empty value is given)
//   succeeds at once and records nothing;
// - a null value or an empty text removes the status;
// - a name of StatusDb is stored only when its weight for the entity's type
//   (DbEntityCache) is above 0; otherwise the write is refused and logged ("closed" is not a
//   status of invoices, "planned" of no type at all);
// - a name StatusDb does not know, or a value that is no text, is refused; the stored status
//   stays (a misspelt name must not silently drop the status).
// A change and its history entry ({"status", "time" as UTC text, "user" as the session
// user's guid} appended to the JSON array of "field_status_history") are made together inside
// one savepoint: either both are stored or neither.
class StatusProperty : public OptionProperty
{
public:
    StatusProperty(qint32 id, const QString& name);
    ~StatusProperty() override;

    bool writeStatus(Session* session, qint32 entityId, const QVariant& value) const;

private:
    bool appendHistory(Session* session, qint32 entityId, const QString& status) const;

    // Not registered; only used for the history rows of this property's writes.
    FieldValueProperty m_history;
};

} // namespace AppServer
