/*
 * Converts a QVariant to a finite double. moneyNumber takes numeric types and text, while
 * finiteNumber refuses text, unwraps a JSON value and leaves the conversion to moneyNumber. Both
 * store 0 when they return false.
 */
#include "moneynumber.h"

#include <QJsonValue>
#include <QString>

#include <cmath>

namespace AppServer {

namespace {

// Whether a value of this type carries a number as such, not as a text.
bool isNumberType(int type)
{
    switch (type) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

} // namespace

bool moneyNumber(const QVariant& value, double* number)
{
    bool ok = false;
    double read = 0.0;
    if (isNumberType(value.userType()))
        read = value.toDouble(&ok);
    else if (value.userType() == QMetaType::QString)
        read = value.toString().toDouble(&ok);
    ok = ok && std::isfinite(read);
    *number = ok ? read : 0.0;
    return ok;
}

bool finiteNumber(const QVariant& value, double* number)
{
    *number = 0.0;
    if (value.userType() == QMetaType::QJsonValue) {
        const QJsonValue json = value.toJsonValue();
        // The inner call receives a plain double, so the recursion ends after one step.
        return json.isDouble() && finiteNumber(json.toDouble(), number);
    }
    return isNumberType(value.userType()) && moneyNumber(value, number);
}

} // namespace AppServer
