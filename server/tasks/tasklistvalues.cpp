#include "tasklistvalues.h"

#include "db/idarray.h"
#include "db/orvosqlquery.h"
#include "schema/property.h"

#include <QVariantMap>

#include <algorithm>

namespace AppServer {

namespace {

const QString GuidKey = QStringLiteral("guid");
const QString NameKey = QStringLiteral("name");
const QString StatusKey = QStringLiteral("status");
const QString PriorityKey = QStringLiteral("priority");

// Row i of the page in the row whose column 0 is i. The ids travel as one JSON array, so the
// text is the same for every page and its statement is kept. Each table holds at most one row
// per entity and a NOT NULL value (the options' too), so NULL means "no value", as the property
// read's missing row does; the options are joined as the property read joins them.
const QString PageValuesSql = QStringLiteral(
    "SELECT page.key, name.field_value, status_option.field_value, priority_option.field_value"
    " FROM json_each(:ids) AS page"
    " LEFT JOIN field_name_data AS name ON name.entity_id = page.value"
    " LEFT JOIN field_status_data AS status ON status.entity_id = page.value"
    " LEFT JOIN field_status_options AS status_option ON status_option.id = status.field_value_id"
    " LEFT JOIN field_priority_data AS priority ON priority.entity_id = page.value"
    " LEFT JOIN field_priority_options AS priority_option ON priority_option.id = priority.field_value_id");

// JSON, through which the property read's objects once went, knows no null text.
QString textOf(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

// The option values read as text, as the option property's read does; NULL: no option.
void insertOption(QVariantMap& object, const QString& key, const QVariant& value)
{
    if (!isNullValue(value))
        object.insert(key, textOf(value.toString()));
}

} // namespace

bool TaskListValues::cover(const QStringList& properties)
{
    return !properties.isEmpty() && std::all_of(properties.cbegin(), properties.cend(), [](const QString& name) {
        return name == NameKey || name == StatusKey || name == PriorityKey;
    });
}

bool TaskListValues::read(Database* db, const QStringList& guids, const QVector<qint32>& entityIds,
                          const QStringList& properties, QVariantList* objects)
{
    if (guids.size() != entityIds.size())
        return false;
    QVector<QVariantMap> page(guids.size());
    for (int i = 0; i < guids.size(); ++i)
        page[i].insert(GuidKey, textOf(guids.at(i)));
    if (!guids.isEmpty()) {
        const bool withName = properties.contains(NameKey);
        const bool withStatus = properties.contains(StatusKey);
        const bool withPriority = properties.contains(PriorityKey);
        OrvoSqlQuery query(db);
        if (!query.prepareReused(PageValuesSql))
            return false;
        query.bindValue(QStringLiteral(":ids"), idArrayText(entityIds));
        if (!query.exec())
            return false;
        while (query.next()) {
            const int row = query.value(0).toInt();
            if (row < 0 || row >= page.size())
                return false;
            QVariantMap& object = page[row];
            if (withName) {
                const QVariant name = query.value(1);
                if (!isNullValue(name)) {
                    // The property read hands other types on as JSON makes them.
                    if (name.userType() != QMetaType::QString)
                        return false;
                    object.insert(NameKey, textOf(name.toString()));
                }
            }
            if (withStatus)
                insertOption(object, StatusKey, query.value(2));
            if (withPriority)
                insertOption(object, PriorityKey, query.value(3));
        }
    }
    objects->clear();
    objects->reserve(page.size());
    for (QVariantMap& object : page)
        objects->append(std::move(object));
    return true;
}

} // namespace AppServer
