#pragma once

#include "serialization/serialdocument.h"

#include <QJsonObject>
#include <QString>

namespace AppServer {

// The export and import handlers of user entities (type 1), registered by
// UserServer::registerSerializationHandlers(). A user travels as a reference to a person: a
// few identifying properties out, and on import the existing user with the same login name.
// Import never creates a user.

// The user's selected properties ("username", "firstname", "lastname" unless the selection
// names others for type 1); a property without a value is left out. Cached per document, so
// a user met twice is read once. An unknown guid exports an empty object.
QJsonObject exportUserEntity(SerialDocument* document, const QString& guid,
                             const SerialDocument::PropertySelection& selection);

// The guid of the user whose login name is the object's "username"; an empty text when none
// matches or on error (the selection lacks "username": error 2; the matched user has no name:
// error 3). The other selected properties are written onto that user only when the document's
// user holds "write_user" or is that user; otherwise the reference is only resolved. The
// modify instructions are not used for users.
QString importUserEntity(SerialDocument* document, const QJsonObject& object,
                         const SerialDocument::PropertySelection& selection,
                         const SerialDocument::ModifyInstructions& instructions);

} // namespace AppServer
