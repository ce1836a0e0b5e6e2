#pragma once

#include "genericmodel.h"

#include <QObject>

// Rows without data for QML: setting count gives that many rows (bare QObjects, role 256
// "objectName" only), for repeaters that need a number of delegates rather than a list.
// Deliberately without a meta-object of its own: QML sees it as a GenericModelBase.
class CountModel : public GenericModel<QObject>
{
public:
    explicit CountModel(QObject* parent = nullptr)
        : GenericModel<QObject>(parent)
    {
    }
};
