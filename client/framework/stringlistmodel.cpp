/*
 * Refills a list row by row: the row count is settled first, so item(row) exists for every string
 * written.
 */
#include "stringlistmodel.h"

StringListModel::StringListModel(QObject* parent)
    : GenericModel<StringListItem>(parent)
{
}

void StringListModel::setStrings(const QStringList& strings)
{
    setCount(strings.size());
    for (int row = 0; row < strings.size(); ++row) {
        item(row)->setText(strings.at(row));
        Q_EMIT dataChanged(index(row), index(row), {});
    }
}
