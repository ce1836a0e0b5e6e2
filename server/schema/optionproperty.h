#pragma once

#include "property.h"

namespace AppServer {

class EntityBatch;

// A single choice out of an option list: "field_<word>_data" holds (entity_id, field_value_id)
// with field_value_id an id of "field_<word>_options", whose field_value is the option's name.
// The property's value is that name (priority, action type, class type; the status builds on
// it with checks of its own).
//
// - read: the name of the entity's option; an invalid value when it has none.
// - write: a name of the option list replaces the entity's option; a null value or an empty
//   text removes it (success when the statement ran). A name the list does not hold, or a
//   value that is no text, is refused and the stored option stays.
// Writes for an entity id below 1 and sessions without a database fail. No transaction is
// opened.
class OptionProperty : public Property
{
public:
    // word is a code constant naming the two tables (e.g. "priority"); never outside input.
    OptionProperty(qint32 id, const QString& name, const QString& word);
    ~OptionProperty() override;

    QString dataTable() const { return m_dataTable; }
    QString optionsTable() const { return m_optionsTable; }

    QVariant readOption(Session* session, qint32 entityId) const;
    // readOption of every entity of the batch with one statement; entities without an option
    // are absent.
    QHash<qint32, QVariant> readOptions(const EntityBatch& batch) const;
    bool writeOption(Session* session, qint32 entityId, const QVariant& value) const;

    // The option id of name in the list; 0 when absent or on failure.
    qint32 optionId(Session* session, const QString& name) const;
    // Stores an option id known to exist; removeOption deletes the entity's row.
    bool storeOption(Session* session, qint32 entityId, qint32 optionId) const;
    bool removeOption(Session* session, qint32 entityId) const;

private:
    QString m_dataTable;
    QString m_optionsTable;
    QString m_selectSql;
    QString m_batchSelectSql;
    QString m_optionIdSql;
    QString m_writeSql;
    QString m_deleteSql;
};

} // namespace AppServer
