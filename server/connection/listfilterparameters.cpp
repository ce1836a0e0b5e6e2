/*
 * Turns the filter fields into named request parameters; tagParams() adds its entry only when tag
 * names are set.
 */
#include "listfilterparameters.h"

namespace AppServer {

QList<EventData> ListFilterParameters::commonParams(const QString& modeName) const
{
    return {
        EventData(QStringLiteral("filterUserGuids"), userGuids),
        EventData(QStringLiteral("filterStatus"), statusFilter),
        EventData(QStringLiteral("filterString"), filterString),
        EventData(QStringLiteral("offsetPosition"), offsetPosition),
        EventData(QStringLiteral("offsetCount"), offsetCount),
        EventData(QStringLiteral("sortRole"), sortRole),
        EventData(QStringLiteral("sortAsc"), sortAscending),
        EventData(QStringLiteral("filterMode"), modeName),
        EventData(QStringLiteral("properties"), properties),
        EventData(QStringLiteral("requireWriteable"), requireWriteable),
    };
}

QList<EventData> ListFilterParameters::tagParams() const
{
    if (tagNames.isEmpty())
        return {};
    return {EventData(QStringLiteral("filterTagNames"), tagNames)};
}

QString ListFilterParameters::modeName(int mode, const QStringList& names)
{
    // QStringList::value() gives an empty text for an index outside the list, so with names of
    // three entries the modes -1 and 3 both end as an empty "filterMode" instead of an assertion.
    return names.value(mode);
}

} // namespace AppServer
