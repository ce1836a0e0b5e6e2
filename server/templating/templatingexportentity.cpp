/*
 * Answers a request for one entity with its JSON form after checks in a fixed order: the guid must
 * be given, then known, then readable by the session. A failed check throws a response code that
 * the handler at the end stores in the result, so refusals and successes leave through the same
 * sigDone. The export helper checks no rights, so the access check must stay ahead of it.
 */
#include "templatingexportentity.h"

#include "access/accessvalidator.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "session/session.h"
#include "templating/templatingserversharedfunctionality.h"

#include <QJsonObject>

namespace AppServer {

QString TemplatingExportEntity::staticSignature()
{
    return QStringLiteral("TemplatingExportEntity");
}

QString TemplatingExportEntity::signature() const
{
    return staticSignature();
}

void TemplatingExportEntity::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        const QString guid = getStringParameter(QStringLiteral("guid"), request, result);
        // Only a null text stops here; an empty but non-null one goes on to the lookup.
        if (guid.isNull())
            throw DispatchResult::ExecError;
        Session* session = event->session();
        // An unknown guid exports nothing (ExecError); a known one only to who may read it.
        if (DbEntityCache::instance()->entityTypeIdFromGuid(guid, databaseOf(session)) == 0)
            throw DispatchResult::ExecError;
        if (!AccessValidator::instance()->hasContextAccess(session, guid, AccessTypeIds::ReadContext))
            throw DispatchResult::AccessDenied;
        qint32 typeId = 0;
        const QJsonObject content = TemplatingServer::SharedFunctionality(session).exportEntity(guid, &typeId);
        if (content.isEmpty())
            throw DispatchResult::ExecError;
        // Data is added only after the last check, so a refusal carries neither entry.
        result->createData(QStringLiteral("serializedEntity")).setValue(content.toVariantMap());
        result->createData(QStringLiteral("entityType")).setValue(DbEntityCache::instance()->entityNameFromId(typeId));
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
