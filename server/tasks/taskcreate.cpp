#include "taskcreate.h"

#include "access/accessvalidator.h"
#include "db/sqltransaction.h"
#include "db/sqlutil.h"
#include "protocol/pushfactory.h"
#include "protocol/pushprotocol.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "schema/prioritydb.h"
#include "schema/property.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "schema/statusdb.h"
#include "session/session.h"
#include "tasks/taskserver.h"

#include <QJsonObject>

namespace AppServer {

QString TaskCreate::staticSignature()
{
    return QStringLiteral("TaskCreate");
}

QString TaskCreate::signature() const
{
    return staticSignature();
}

QString TaskCreate::eventName(int eventId)
{
    return eventId == TaskCreated ? QStringLiteral("TaskCreated") : QString();
}

void TaskCreate::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        if (!AccessValidator::instance()->validateAccess(event, AccessTypeIds::WriteTask))
            throw DispatchResult::AccessDenied;
        Session* session = event->session();
        Database* db = databaseOf(session);
        if (!db)
            throw DispatchResult::ExecError;
        PropertyAccess access(session, TaskServer::TaskBundle, PropertyAccess::Remote);
        const QVariantMap values = requestedValues(request, access);
        const QString userGuid = AccessValidator::requestUserGuid(event);

        PushBatch pushes(this);
        QString guid;
        {
            SqlTransaction transaction(db);
            if (!transaction.isActive())
                throw DispatchResult::ExecError;
            Utility::SqlUtil util(session);
            guid = util.createEntity(session, TaskServer::TaskEntityType);
            if (guid.isEmpty() || !writeDefaults(session, guid))
                throw DispatchResult::ExecError;
            if (!values.isEmpty()) {
                // The remote access refuses what a client may not write (read-only properties).
                if (!access.setEntityFromGuid(guid) || !access.writeObject(QJsonObject::fromVariantMap(values)))
                    throw DispatchResult::ExecError;
                util.touchEntity(guid, userGuid, false);
            }
            queuePush(PushFactory::build(eventName(TaskCreated), request,
                                         {EventData(QStringLiteral("guid"), guid),
                                          EventData(QStringLiteral("requestUserGuid"), userGuid)}),
                      PushToSubscribers);
            if (!transaction.commit())
                throw DispatchResult::ExecError;
        }
        pushes.send();
        result->createData(QStringLiteral("guid")).setValue(guid);
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

QVariantMap TaskCreate::requestedValues(RequestEvent* request, PropertyAccess& access)
{
    const QVariant param = request->param(QStringLiteral("properties")).value;
    if (isNullValue(param))
        return {};
    const int type = param.userType();
    if (type != QMetaType::QVariantMap && type != QMetaType::QVariantHash && type != QMetaType::QJsonObject)
        throw DispatchResult::ParameterError;
    const QVariantMap values = param.toMap();
    // Checked before anything is written, so an unknown name leaves no task behind.
    if (!values.isEmpty() && !access.setProperties(values.keys()))
        throw DispatchResult::ParameterError;
    return values;
}

bool TaskCreate::writeDefaults(Session* session, const QString& guid)
{
    PropertyAccess access(session, TaskServer::TaskBundle, guid, PropertyAccess::Local);
    return access.writeValue(PropertyIds::Status, StatusDb::instance()->statusNameFromId(DefaultStatusId))
           && access.writeValue(PropertyIds::Priority, PriorityDb::instance()->priorityNameFromId(DefaultPriorityId));
}

} // namespace AppServer
