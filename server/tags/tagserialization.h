#pragma once

#include "serialization/serialdocument.h"

#include <QJsonObject>
#include <QString>

namespace AppServer {

// The export and import handlers of tags (type 3), registered by
// TagServer::registerSerializationHandlers(). A tag travels by its name: on import the live tag
// of exactly that name is reused, or a new one made.

// The tag's selected properties ("name" unless the selection names others for type 3); a
// property without a value is left out. An unknown guid exports an empty object.
QJsonObject exportTagEntity(SerialDocument* document, const QString& guid,
                            const SerialDocument::PropertySelection& selection);

// The guid of the live tag named exactly as the object's "name" (not cleaned), made when there
// is none; the other selected properties the object holds are written onto it. Reusing a tag
// needs no right; making one needs "write_tags" of the document's user. A null text, with
// nothing changed and the reason logged as "errorCode =": 0 a new tag was needed without that
// right, 1 the name is empty or missing, 2 the selection lacks "name", 3 the tag could not be
// made, 4 the tag's name reads empty afterwards. The modify instructions are not used.
QString importTagEntity(SerialDocument* document, const QJsonObject& object,
                        const SerialDocument::PropertySelection& selection,
                        const SerialDocument::ModifyInstructions& instructions);

} // namespace AppServer
