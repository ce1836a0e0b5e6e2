#pragma once

#include "functions/servermodule.h"

#include <QString>

namespace AppServer {

// The module "TemplatingServer": export of one entity as JSON and import of such JSON as a new
// entity (the client duplicates objects this way), plus the storage of templates (entity type
// 5, a JSON content per template entity) that other modules reach through SharedFunctionality.
//
// Export and import run the handlers that each module registers for its entity types
// (SerialDocument's registry); this module registers the pair of the template type, which
// carries nothing. The requester needs read_context on an exported entity and the write right
// of an imported type; everything further is the handlers' business.
//
// "TemplatingList", "TemplatingApply", "TemplatingLoad", "TemplatingSave" and "TemplatingDelete"
// answer OK at once and change nothing; the client keeps push mappings for the last two.
class TemplatingServer : public ServerModule
{
    Q_OBJECT

public:
    // Export, import and the template store (templatingserversharedfunctionality.h).
    class SharedFunctionality;
    // The known template types by name (templatingservercache.h).
    class Cache;

    // The template entity type.
    static constexpr qint32 TemplateEntityType = 5;

    TemplatingServer() = default;

    // "TemplatingServer".
    static QString staticName();

    QString name() const override;
    // The seven functions, export and import first.
    void createFunctions() override;
    // The pair of the template type, which exports and imports nothing.
    void registerSerializationHandlers() override;
};

} // namespace AppServer
