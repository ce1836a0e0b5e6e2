/*
 * Builds a new entity inside one transaction and announces it after the commit.
 * readRequestedValues() has to run before create(): it checks the names and leaves values and
 * selection in the object, and without it the entity gets its defaults alone. Failures leave as
 * exceptions, so the transaction and the push batch undo themselves while unwinding.
 */
#include "entitycreation.h"

#include "serverfunction.h"
#include "access/accessvalidator.h"
#include "db/sqltransaction.h"
#include "protocol/pushfactory.h"
#include "protocol/pushprotocol.h"
#include "protocol/requestevent.h"
#include "schema/property.h"
#include "schema/sqlutil.h"
#include "session/session.h"

#include <QJsonObject>

namespace AppServer {

EntityCreation::EntityCreation(RequestEvent* request, qint32 bundleId, qint32 entityType)
    : m_request(request)
    , m_entityType(entityType)
    , m_access(request->session(), bundleId, PropertyAccess::Remote)
{
}

void EntityCreation::readRequestedValues()
{
    const QVariant param = m_request->param(QStringLiteral("properties")).value;
    if (isNullValue(param))
        return;
    const int type = param.userType();
    // Checked before the conversion, because toMap() silently turns an unsuitable type into an
    // empty map and the mistake would pass as "no properties".
    if (type != QMetaType::QVariantMap && type != QMetaType::QVariantHash && type != QMetaType::QJsonObject)
        throw DispatchResult::ParameterError;
    m_values = param.toMap();
    if (!m_values.isEmpty() && !m_access.setProperties(m_values.keys()))
        throw DispatchResult::ParameterError;
}

QString EntityCreation::create(ServerFunction* function, const QString& pushEventName,
                               const DefaultsWriter& writeDefaults, DispatchResult* result,
                               const QString& failureMessage)
{
    Session* session = m_request->session();
    const QString userGuid = AccessValidator::requestUserGuid(m_request);
    // Opened before the transaction so that it outlives it: the push is queued inside and sent
    // once the transaction's scope has closed.
    ServerFunction::PushBatch pushes(function);
    QString guid;
    {
        SqlTransaction transaction(databaseOf(session));
        if (!transaction.isActive())
            throw DispatchResult::ExecError;
        Utility::SqlUtil util(session);
        guid = util.createEntity(session, m_entityType);
        if (guid.isEmpty()) {
            if (!failureMessage.isEmpty())
                result->message = failureMessage;
            throw DispatchResult::ExecError;
        }
        if (!writeDefaults(session, guid))
            throw DispatchResult::ExecError;
        // Written after the defaults, so a requested value replaces the default of the same
        // property.
        if (!m_values.isEmpty()) {
            if (!m_access.setEntityFromGuid(guid) || !m_access.writeObject(QJsonObject::fromVariantMap(m_values)))
                throw DispatchResult::ExecError;
            util.touchEntity(guid, userGuid, false);
        }
        // Only queued here, since the commit can still fail; the batch then deletes the push
        // unsent.
        ServerFunction::queuePush(PushFactory::build(pushEventName, m_request,
                                                     {EventData(QStringLiteral("guid"), guid),
                                                      EventData(QStringLiteral("requestUserGuid"), userGuid)}),
                                  ServerFunction::PushToSubscribers);
        if (!transaction.commit())
            throw DispatchResult::ExecError;
    }
    pushes.send();
    return guid;
}

} // namespace AppServer
