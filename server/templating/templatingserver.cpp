/*
 * Ties the templating functions and the template type's serialization handlers to the module. One
 * override registers an object per function, the other enters the handler pair in the registry
 * that entity export and import draw on.
 */
#include "templatingserver.h"

#include "serialization/serialdocument.h"
#include "templating/templateserialization.h"
#include "templating/templatingapply.h"
#include "templating/templatingdelete.h"
#include "templating/templatingexportentity.h"
#include "templating/templatingimportentity.h"
#include "templating/templatinglist.h"
#include "templating/templatingload.h"
#include "templating/templatingsave.h"

namespace AppServer {

QString TemplatingServer::staticName()
{
    return QStringLiteral("TemplatingServer");
}

QString TemplatingServer::name() const
{
    return staticName();
}

void TemplatingServer::createFunctions()
{
    // A new function needs its own line here to become part of the module.
    registerFunction(new TemplatingExportEntity);
    registerFunction(new TemplatingImportEntity);
    registerFunction(new TemplatingList);
    registerFunction(new TemplatingApply);
    registerFunction(new TemplatingLoad);
    registerFunction(new TemplatingSave);
    registerFunction(new TemplatingDelete);
}

void TemplatingServer::registerSerializationHandlers()
{
    // Keyed by type id 5, with the export handler before the import handler.
    SerialDocument::registerEntityType(TemplateEntityType, exportTemplateEntity, importTemplateEntity);
}

} // namespace AppServer
