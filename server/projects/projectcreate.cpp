#include "projectcreate.h"

#include "access/accessvalidator.h"
#include "db/sqltransaction.h"
#include "db/sqlutil.h"
#include "projects/projectserver.h"
#include "protocol/pushfactory.h"
#include "protocol/pushprotocol.h"
#include "protocol/requestevent.h"
#include "schema/prioritydb.h"
#include "schema/property.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "schema/statusdb.h"
#include "session/session.h"

#include <QJsonObject>

namespace AppServer {

namespace ProjectCreateDetail {

constexpr qint32 OpenStatus = 3;
constexpr qint32 NormalPriority = 2;

// The request's "properties", empty when absent; ParameterError when it is no map or names a
// property the project bundle lacks, checked before anything is written.
QJsonObject requestedValues(RequestEvent* request, PropertyAccess& access)
{
    const QVariant param = request->param(QStringLiteral("properties")).value;
    if (isNullValue(param))
        return {};
    const int type = param.userType();
    if (type != QMetaType::QVariantMap && type != QMetaType::QVariantHash && type != QMetaType::QJsonObject)
        throw DispatchResult::ParameterError;
    const QJsonObject values = QJsonObject::fromVariantMap(param.toMap());
    if (!values.isEmpty() && !access.setProperties(values.keys()))
        throw DispatchResult::ParameterError;
    return values;
}

} // namespace ProjectCreateDetail

QString ProjectCreate::staticSignature()
{
    return QStringLiteral("ProjectCreate");
}

QString ProjectCreate::signature() const
{
    return staticSignature();
}

QString ProjectCreate::eventName(int eventId)
{
    return eventId == ProjectCreated ? QStringLiteral("ProjectCreated") : QString();
}

void ProjectCreate::onDoStuff(ProtocolEvent* event)
{
    using namespace ProjectCreateDetail;
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        if (!AccessValidator::instance()->validateAccess(event, AccessTypeIds::WriteProject))
            throw DispatchResult::AccessDenied;
        Session* session = event->session();
        Database* db = databaseOf(session);
        if (!db)
            throw DispatchResult::ExecError;
        PropertyAccess remote(session, ProjectServer::ProjectBundle, PropertyAccess::Remote);
        const QJsonObject values = requestedValues(request, remote);
        const QString userGuid = AccessValidator::requestUserGuid(event);

        PushBatch pushes(this);
        QString guid;
        {
            SqlTransaction transaction(db);
            if (!transaction.isActive())
                throw DispatchResult::ExecError;
            Utility::SqlUtil util(session);
            guid = util.createEntity(session, ProjectServer::ProjectEntityType);
            if (guid.isEmpty()) {
                result->message = QStringLiteral("Project creation failed");
                throw DispatchResult::ExecError;
            }
            // The status writer also starts the status history.
            PropertyAccess local(session, ProjectServer::ProjectBundle, guid, PropertyAccess::Local);
            if (!local.writeValue(PropertyIds::Status, StatusDb::instance()->statusNameFromId(OpenStatus))
                || !local.writeValue(PropertyIds::Priority, PriorityDb::instance()->priorityNameFromId(NormalPriority)))
                throw DispatchResult::ExecError;
            if (!values.isEmpty()) {
                if (!remote.setEntityFromGuid(guid) || !remote.writeObject(values))
                    throw DispatchResult::ExecError;
                util.touchEntity(guid, userGuid, false);
            }
            queuePush(PushFactory::build(eventName(ProjectCreated), request,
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

} // namespace AppServer
