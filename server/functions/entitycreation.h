#pragma once

#include "schema/propertyaccess.h"

#include <QString>
#include <QVariantMap>

#include <functional>

namespace AppServer {

class DispatchResult;
class RequestEvent;
class ServerFunction;
class Session;

// Creates one entity for a "<Type>Create" request: the entity, its defaults and the request's
// "properties" in one transaction, then, after the commit, the creation push with "guid" and
// "requestUserGuid" to every subscriber. Failures are thrown as DispatchResult::ResponseCode,
// like the functions' own checks; after one nothing is kept or pushed.
class EntityCreation
{
public:
    // Writes the new entity's defaults inside the creating transaction, before the request's
    // values; false fails the request with ExecError.
    using DefaultsWriter = std::function<bool(Session* session, const QString& guid)>;

    EntityCreation(RequestEvent* request, qint32 bundleId, qint32 entityType);

    // Reads the request's "properties" (absent or null: none) and selects them. ParameterError
    // when it is no map or names a property the bundle lacks, checked before anything is
    // written so that a wrong name leaves no entity behind.
    void readRequestedValues();
    // The access through which readRequestedValues selected the requested properties.
    const PropertyAccess& requestedAccess() const { return m_access; }

    // Creates the entity and answers its guid. ExecError, with failureMessage as the result's
    // message when one is given, when no entity could be made; ExecError without a message
    // when the defaults or the values fail to be written (the remote access refuses what a
    // client may not write) or the commit fails.
    QString create(ServerFunction* function, const QString& pushEventName, const DefaultsWriter& writeDefaults,
                   DispatchResult* result, const QString& failureMessage = QString());

private:
    Q_DISABLE_COPY(EntityCreation)

    RequestEvent* m_request;
    qint32 m_entityType;
    PropertyAccess m_access;
    QVariantMap m_values;
};

} // namespace AppServer
