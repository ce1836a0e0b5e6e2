/*
 * Answers a template export with an empty object and an import with a null text, without using any
 * argument.
 */
#include "templateserialization.h"

namespace AppServer {

QJsonObject exportTemplateEntity(SerialDocument*, const QString&, const SerialDocument::PropertySelection&)
{
    return QJsonObject();
}

QString importTemplateEntity(SerialDocument*, const QJsonObject&, const SerialDocument::PropertySelection&,
                             const SerialDocument::ModifyInstructions&)
{
    return QString();
}

} // namespace AppServer
