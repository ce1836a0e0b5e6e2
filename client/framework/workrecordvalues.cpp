/*
 * Copies one JSON object into a plain struct, key by key, without shared state. The JSON
 * conversions supply the fallbacks, so a missing key and a value of the wrong type read alike.
 */
#include "workrecordvalues.h"

#include "foundation/colortext.h"

#include <QJsonValue>

WorkRecordValues WorkRecordValues::of(const QJsonObject& object)
{
    WorkRecordValues values;
    values.name = object.value(QStringLiteral("name")).toString();
    // toInt() also falls back for a number that is not whole: 2.5 gives 0.
    values.id = object.value(QStringLiteral("displayId")).toInt(0);
    values.priority = object.value(QStringLiteral("priority")).toString();
    values.status = object.value(QStringLiteral("status")).toString();
    values.color = colorFromHexString(object.value(QStringLiteral("color")).toString());
    values.top = object.value(QStringLiteral("top")).toBool(false);
    // Anything but an array gives an empty list.
    values.invoicedBy = object.value(QStringLiteral("invoicedBy")).toArray();
    values.invoices = object.value(QStringLiteral("invoices")).toArray();
    values.offeredBy = object.value(QStringLiteral("offeredBy")).toArray();
    values.offers = object.value(QStringLiteral("offers")).toArray();
    values.responsibleUser = object.value(QStringLiteral("responsibleUser")).toString();
    values.estimatedEffort = object.value(QStringLiteral("estimatedEffort")).toInt(0);
    values.rootProjectName = object.value(QStringLiteral("rootProjectName")).toString();
    return values;
}
