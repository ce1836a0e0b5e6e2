#pragma once

#include "serialization/serialdocument.h"

#include <QJsonObject>
#include <QString>

namespace AppServer {

// The export and import handlers of actions (entity type 11), registered by
// ActionServer::registerSerializationHandlers(). An action travels as its name and whether it
// is done ("done": value above 0); on import it becomes a new action without source object,
// which the importing caller links to its new object.

// The selected properties of the action (by default "name" and "done"). "done" is derived from
// "value"; every other name is a property of the action bundle, exported under its own name
// and left out when it reads no value. An unknown guid exports only "done" false.
QJsonObject exportActionEntity(SerialDocument* document, const QString& guid,
                               const SerialDocument::PropertySelection& selection);

// Creates an action of the document's user from the object; the guid of the new action, or a
// null text when it could not be created (nothing stays then). The selected properties (by
// default "name") that the object holds are written as a client may write them; "value" is
// 100 for "done" true and 0 otherwise when "done" is selected, else 0 unless "value" itself is
// selected and holds a whole number. The modify instructions are not used for actions.
QString importActionEntity(SerialDocument* document, const QJsonObject& object,
                           const SerialDocument::PropertySelection& selection,
                           const SerialDocument::ModifyInstructions& instructions);

} // namespace AppServer
