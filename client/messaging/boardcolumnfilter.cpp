/*
 * Decides row by row which items of a column pass the board's filter. setFilter replaces all four
 * criteria together and invalidates the proxy, which makes Qt ask filterAcceptsRow about the rows
 * again; that finds the item behind a source row and hands it to accepts. The source model is
 * looked up at the first row test and kept, and get works with that same pointer.
 */
#include "boardcolumnfilter.h"

#include "framework/genericmodelbase.h"
#include "messaging/boarditem.h"

#include <QJsonArray>

namespace {

// A missing or non-array value gives an empty set, which switches its criterion off. Repeated
// names collapse into one, as the tag count in accepts needs.
QSet<QString> stringSet(const QJsonValue& value)
{
    QSet<QString> set;
    for (const QJsonValue& element : value.toArray())
        set.insert(element.toString());
    return set;
}

} // namespace

BoardColumnFilter::BoardColumnFilter(QObject* parent)
    : QSortFilterProxyModel(parent)
{
}

void BoardColumnFilter::setFilter(const QJsonObject& filter)
{
    m_text = filter.value(QStringLiteral("text")).toString();
    m_tags = stringSet(filter.value(QStringLiteral("tags")));
    m_users = stringSet(filter.value(QStringLiteral("users")));
    m_projects = stringSet(filter.value(QStringLiteral("projects")));
    invalidate();
}

QObject* BoardColumnFilter::get(int row) const
{
    if (!m_source)
        return nullptr;
    // Proxy and source rows differ once an item is hidden: in an unsorted proxy with source row 0
    // rejected, proxy row 0 is source row 1.
    const QModelIndex source = mapToSource(index(row, 0));
    return source.isValid() ? m_source->get(source.row()) : nullptr;
}

bool BoardColumnFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    if (!m_source)
        m_source = qobject_cast<GenericModelBase*>(sourceModel());
    if (!m_source || sourceRow < 0 || sourceRow >= m_source->rowCount())
        return false;
    return accepts(qobject_cast<BoardItem*>(m_source->get(sourceRow)));
}

bool BoardColumnFilter::accepts(const BoardItem* item) const
{
    if (!item)
        return false;
    const QJsonObject props = item->refProps();
    if (!m_text.isEmpty() && !props.value(QStringLiteral("name")).toString().contains(m_text, Qt::CaseInsensitive))
        return false;
    if (!m_users.isEmpty() && !m_users.contains(props.value(QStringLiteral("responsibleUser")).toString()))
        return false;
    if (!m_projects.isEmpty() && !m_projects.contains(props.value(QStringLiteral("rootProject")).toString()))
        return false;
    if (!m_tags.isEmpty()) {
        // Tag names are unique on one entity, so a count tells whether every selected tag is there.
        int carried = 0;
        // With tags a and b selected, an item carrying a and c counts 1 against 2 and is rejected.
        for (const QJsonValue& tag : props.value(QStringLiteral("tags")).toArray()) {
            if (m_tags.contains(tag.toObject().value(QStringLiteral("name")).toString()))
                ++carried;
        }
        if (carried != m_tags.size())
            return false;
    }
    return true;
}
