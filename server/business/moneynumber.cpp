#include "moneynumber.h"

#include <QJsonValue>
#include <QString>

#include <cmath>

namespace AppServer {

bool moneyNumber(const QVariant& value, double* number)
{
    bool ok = false;
    double read = 0.0;
    switch (value.userType()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        read = value.toDouble(&ok);
        break;
    case QMetaType::QString:
        read = value.toString().toDouble(&ok);
        break;
    default:
        break;
    }
    ok = ok && std::isfinite(read);
    *number = ok ? read : 0.0;
    return ok;
}

bool finiteNumber(const QVariant& value, double* number)
{
    *number = 0.0;
    if (value.userType() == QMetaType::QJsonValue) {
        const QJsonValue json = value.toJsonValue();
        return json.isDouble() && finiteNumber(json.toDouble(), number);
    }
    switch (value.userType()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return moneyNumber(value, number);
    default:
        return false;
    }
}

} // namespace AppServer
