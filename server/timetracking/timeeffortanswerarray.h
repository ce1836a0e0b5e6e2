#pragma once

#include <QJsonArray>
#include <QVariantList>

namespace AppServer {

// The effort objects of a "TimeEffortList" answer as the QJsonArray that the client module's
// signal carries: exactly what QJsonArray::fromVariantList gives for any list, only faster for
// the shape the list answers in.
//
// Every effort of a list names one of a few owners and of its project's tasks as "creator" and
// "context" ({"guid", "entityType"}); the generic conversion built each of those objects anew
// per effort, through the variant type dispatch, which cost more than reading the efforts on
// the server. Here such an object is converted once per distinct reference and then shared
// (QJsonObject is implicitly shared), and text values skip the dispatch. Any other value goes
// through QJsonValue::fromVariant as before.
//
// Reentrant; keeps nothing between calls.
class TimeEffortAnswerArray
{
public:
    static QJsonArray fromList(const QVariantList& efforts);
};

} // namespace AppServer
