#pragma once

#include "connection/clientmodule.h"
#include "serialization/modifyinstructions.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace AppServer {

// The client side of the module "TemplatingServer": exports an entity and imports an exported
// entity again, which together duplicate an object (the import may change what it creates
// through modify instructions).
//
// Threads: the request slots may be called from any thread; requests leave from the module's
// thread and wait 60,000 ms for their answer. An answer with any code but OK is reported only
// through the base's sigError; no answer in time through sigTimeout with the Function value.
// Templating pushes are mapped but raise nothing.
class TemplatingClient : public ClientModule
{
    Q_OBJECT

public:
    enum Function {
        ExportEntity = 0,
        ImportEntity = 1,
    };
    Q_ENUM(Function)

    // Push mapping ids, see resolvePushMapping.
    enum PushMapping {
        TemplateDeletedPush = 0,
        TemplateModifiedPush = 1,
    };

    TemplatingClient(const AuthData& auth, Client* client);

    // The push ids of the two mapped pushes: deleted, modified.
    static QStringList pushIds();

public Q_SLOTS:
    // Sends "guid". Answer: onEntityExported.
    void exportEntity(const QString& guid);
    // Sends "type" (the name of entityTypeId), "content" and "modifyInstructions" (their JSON
    // form), in this order. Answer: onEntityImported.
    void importEntity(int entityTypeId, const QJsonObject& content,
                      const AppServer::ModifyInstructions& instructions);

Q_SIGNALS:
    // type is the entity type id of the answer's "entityType" (0 when unknown), ready to be
    // passed to importEntity unchanged.
    void onEntityExported(int type, QJsonObject data);
    void onEntityImported(int type, QString guid);

protected Q_SLOTS:
    void response(AppServer::ResponseEvent* event, int functionId) override;
};

} // namespace AppServer
