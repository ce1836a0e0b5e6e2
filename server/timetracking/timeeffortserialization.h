#pragma once

#include "serialization/serialdocument.h"

#include <QJsonObject>
#include <QString>

namespace AppServer {

// The export and import handlers of time efforts (type 9), registered by
// TimeEffortServer::registerSerializationHandlers(). Efforts travel inside the export of their
// task as a record of past work; an import never recreates them, since they belong to the
// user who worked and to the overlap rule of that user's time.

// The selected properties of the effort (by default "annotation", "creator", "startDate",
// "finishDate" and "tag"), each only when it has a value; "creator" as the nested object of the
// user handler. "tag" is no property of an effort and exports nothing. Writes nothing.
QJsonObject exportTimeEffortEntity(SerialDocument* document, const QString& guid,
                                   const SerialDocument::PropertySelection& selection);

// Creates nothing and answers a null guid.
QString importTimeEffortEntity(SerialDocument* document, const QJsonObject& object,
                               const SerialDocument::PropertySelection& selection,
                               const SerialDocument::ModifyInstructions& instructions);

} // namespace AppServer
