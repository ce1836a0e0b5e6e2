#pragma once

#include "genericmodel.h"
#include "stringlistitem.h"

#include <QStringList>

// A list of texts for QML (roles 256 "objectName", 257 "text"), filled in one call. Rows that
// remain are reused, so delegates of a refilled list stay.
class StringListModel : public GenericModel<StringListItem>
{
    Q_OBJECT

public:
    explicit StringListModel(QObject* parent = nullptr);

    // One row per string, in order; every row is announced as changed.
    Q_INVOKABLE void setStrings(const QStringList& strings);
};
