/*
 * Turns slot calls into templating requests and their answers into signals. Each request is sent
 * with a Function value, which response receives as functionId to choose the signal. Callers deal
 * in entity type ids while the messages carry type names, so DbEntityCache translates in both
 * directions.
 */
#include "templatingclient.h"

#include "protocol/pushevent.h"
#include "protocol/responseevent.h"
#include "schema/dbentitycache.h"
#include "templating/templatingdelete.h"
#include "templating/templatingexportentity.h"
#include "templating/templatingimportentity.h"
#include "templating/templatingsave.h"
#include "templating/templatingserver.h"

#include <QVariant>

namespace AppServer {

TemplatingClient::TemplatingClient(const AuthData& auth, Client* client)
    : ClientModule(auth, client)
{
    // The request slots may be invoked queued, by name: the argument types need their names.
    qRegisterMetaType<ModifyInstructions>("AppServer::ModifyInstructions");
    // These two mappings and the list in pushIds name the same pushes; a push added to one belongs
    // in the other as well.
    registerPushMapping(TemplatingDelete::staticSignature(),
                        TemplatingDelete::eventName(TemplatingDelete::TemplateDeleted), TemplateDeletedPush);
    registerPushMapping(TemplatingSave::staticSignature(), TemplatingSave::eventName(TemplatingSave::TemplateModified),
                        TemplateModifiedPush);
}

QStringList TemplatingClient::pushIds()
{
    const QString module = TemplatingServer::staticName();
    return {
        PushEvent::makeId(module, TemplatingDelete::staticSignature(),
                          TemplatingDelete::eventName(TemplatingDelete::TemplateDeleted)),
        PushEvent::makeId(module, TemplatingSave::staticSignature(),
                          TemplatingSave::eventName(TemplatingSave::TemplateModified)),
    };
}

void TemplatingClient::exportEntity(const QString& guid)
{
    const QList<EventData> params{EventData(QStringLiteral("guid"), guid)};
    sendRequest<TemplatingServer, TemplatingExportEntity>(ExportEntity, &params);
}

void TemplatingClient::importEntity(int entityTypeId, const QJsonObject& content,
                                    const ModifyInstructions& instructions)
{
    // JSON objects travel as variant maps; response turns the exported entity back with
    // fromVariantMap, so an export's data can be given to importEntity as content.
    const QList<EventData> params{
        EventData(QStringLiteral("type"), DbEntityCache::instance()->entityNameFromId(entityTypeId)),
        EventData(QStringLiteral("content"), content.toVariantMap()),
        EventData(QStringLiteral("modifyInstructions"), instructions.toJson().toVariantMap()),
    };
    sendRequest<TemplatingServer, TemplatingImportEntity>(ImportEntity, &params);
}

void TemplatingClient::response(ResponseEvent* event, int functionId)
{
    // A lambda, so the type name is read and looked up only for the two answers that carry it.
    const auto typeOf = [event] {
        const QString name = event->param(QStringLiteral("entityType")).value.toString();
        return DbEntityCache::instance()->entityTypeIdFromName(name);
    };
    switch (functionId) {
    case ExportEntity:
        Q_EMIT onEntityExported(
            typeOf(), QJsonObject::fromVariantMap(event->param(QStringLiteral("serializedEntity")).value.toMap()));
        break;
    case ImportEntity:
        Q_EMIT onEntityImported(typeOf(), event->param(QStringLiteral("guid")).value.toString());
        break;
    // An unknown function id raises no signal.
    default:
        break;
    }
}

} // namespace AppServer
