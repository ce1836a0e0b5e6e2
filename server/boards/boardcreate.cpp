#include "boardcreate.h"

#include "access/accessvalidator.h"
#include "boards/boardserver.h"
#include "db/sqltransaction.h"
#include "db/sqlutil.h"
#include "links/linkserver.h"
#include "protocol/pushfactory.h"
#include "protocol/pushprotocol.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "schema/property.h"
#include "schema/propertyaccess.h"
#include "schema/propertyref.h"
#include "session/session.h"

#include <QJsonObject>

namespace AppServer {

QString BoardCreate::staticSignature()
{
    return QStringLiteral("BoardCreate");
}

QString BoardCreate::signature() const
{
    return staticSignature();
}

QString BoardCreate::eventName(int eventId)
{
    return eventId == BoardCreated ? QStringLiteral("BoardCreated") : QString();
}

void BoardCreate::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        if (BoardServer::isContextBound(event))
            throw DispatchResult::AccessDenied;
        Session* session = event->session();
        Database* db = databaseOf(session);
        if (!db)
            throw DispatchResult::ExecError;
        const QString parentGuid = request->param(QStringLiteral("parentGuid")).value.toString();
        const DispatchResult::ResponseCode parentCheck = checkParent(request, parentGuid);
        if (parentCheck != DispatchResult::OK)
            throw parentCheck;
        PropertyAccess access(session, BoardServer::BoardBundle, PropertyAccess::Remote);
        const QVariantMap values = requestedValues(request, access);
        const QString userGuid = AccessValidator::requestUserGuid(event);

        PushBatch pushes(this);
        QString guid;
        {
            SqlTransaction transaction(db);
            if (!transaction.isActive())
                throw DispatchResult::ExecError;
            Utility::SqlUtil util(session);
            guid = util.createEntity(session, BoardServer::BoardEntityType);
            if (guid.isEmpty()) {
                result->message = QStringLiteral("Failed to create board");
                throw DispatchResult::ExecError;
            }
            if (!parentGuid.isEmpty()) {
                LinkServer::SharedFunctionality links(session);
                if (links.addLinks(LinkTypeIds::Child, parentGuid, {guid}).second != QStringList{guid})
                    throw DispatchResult::ExecError;
            }
            if (!values.isEmpty()) {
                if (!access.setEntityFromGuid(guid) || !access.writeObject(QJsonObject::fromVariantMap(values)))
                    throw DispatchResult::ExecError;
                util.touchEntity(guid, userGuid, false);
            }
            queuePush(PushFactory::build(eventName(BoardCreated), request,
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

DispatchResult::ResponseCode BoardCreate::checkParent(RequestEvent* request, const QString& parentGuid)
{
    if (parentGuid.isEmpty())
        return DispatchResult::OK;
    Session* session = request->session();
    if (!Utility::SqlUtil(session).isLiveEntity(parentGuid))
        return DispatchResult::ParameterError;
    if (!AccessValidator::instance()->mayWriteObject(request, parentGuid))
        return DispatchResult::AccessDenied;
    return DispatchResult::OK;
}

QVariantMap BoardCreate::requestedValues(RequestEvent* request, PropertyAccess& access)
{
    const QVariant param = request->param(QStringLiteral("properties")).value;
    if (isNullValue(param))
        return {};
    const int type = param.userType();
    if (type != QMetaType::QVariantMap && type != QMetaType::QVariantHash && type != QMetaType::QJsonObject)
        throw DispatchResult::ParameterError;
    const QVariantMap values = param.toMap();
    if (values.isEmpty())
        return values;
    // Checked before anything is written: a refused name leaves no board behind.
    if (!access.setProperties(values.keys()))
        throw DispatchResult::ParameterError;
    for (const PropertyRef* ref : access.selection()) {
        if (!ref->isRemoteWritable())
            throw DispatchResult::ParameterError;
    }
    return values;
}

} // namespace AppServer
