#pragma once

#include "serialization/serialdocument.h"

#include <QJsonObject>
#include <QString>

namespace AppServer {

// The export and import handlers of templates (type 5), registered by
// TemplatingServer::registerSerializationHandlers(). Templates are not duplicated through
// export and import: the export is always {} and the import creates nothing, so both
// templating functions answer ExecError for the template type.

// Always an empty object.
QJsonObject exportTemplateEntity(SerialDocument* document, const QString& guid,
                                 const SerialDocument::PropertySelection& selection);

// Always a null text; creates nothing.
QString importTemplateEntity(SerialDocument* document, const QJsonObject& object,
                             const SerialDocument::PropertySelection& selection,
                             const SerialDocument::ModifyInstructions& instructions);

} // namespace AppServer
