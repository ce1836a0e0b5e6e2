/*
 * Creates one entity from a JSON map in a request and answers with its guid. The parameters are
 * checked first, then the requester's write right for the type, and only then does the shared
 * import helper run the type's handler. Refusals are thrown as response codes and caught once, so
 * they share the final sigDone with the successful answer.
 */
#include "templatingimportentity.h"

#include "access/accessvalidator.h"
#include "protocol/requestevent.h"
#include "schema/dbentitycache.h"
#include "serialization/serializer.h"
#include "session/session.h"
#include "templating/templatingserversharedfunctionality.h"

#include <QJsonObject>

namespace AppServer {

QString TemplatingImportEntity::staticSignature()
{
    return QStringLiteral("TemplatingImportEntity");
}

QString TemplatingImportEntity::signature() const
{
    return staticSignature();
}

void TemplatingImportEntity::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        const QString type = getStringParameter(QStringLiteral("type"), request, result);
        if (type.isNull())
            throw DispatchResult::ExecError;
        // A value that is not a map converts to an empty one, so a plain text as "content" is
        // refused just like an absent parameter. With both "type" and "content" missing, the
        // type's ExecError wins.
        const QJsonObject content =
            QJsonObject::fromVariantMap(request->param(QStringLiteral("content")).value.toMap());
        if (content.isEmpty())
            throw DispatchResult::ParameterError;
        // This parameter has no check of its own: when it is absent, fromJson receives an empty
        // object.
        const ModifyInstructions instructions = ModifyInstructions::fromJson(
            QJsonObject::fromVariantMap(request->param(QStringLiteral("modifyInstructions")).value.toMap()));
        const qint32 typeId = DbEntityCache::instance()->entityTypeIdFromName(type);
        // The type's own write right, checked before any handler runs, so a refusal creates
        // nothing whatever the handler would check.
        AccessValidator* validator = AccessValidator::instance();
        if (!validator->validateAccess(event, validator->writeAccessFromType(typeId)))
            throw DispatchResult::AccessDenied;
        const QString guid = TemplatingServer::SharedFunctionality(event->session())
                                 .importEntity(typeId, content, Serializer::UseDefaultProperties, instructions);
        // The helper reports failure only by an empty guid, so this is where a handler's refusal
        // becomes an error code.
        if (guid.isEmpty())
            throw DispatchResult::ExecError;
        result->createData(QStringLiteral("entityType")).setValue(type);
        result->createData(QStringLiteral("guid")).setValue(guid);
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
