/*
 * Carries the common work of request functions: reading parameters, reading and writing a bundle's
 * properties, creating entities and holding pushes back until a commit. A request entering one of
 * the generic handlers is filtered by access rights, processed in a transaction and answered
 * through sigDone, on failure as well as on success. Pushes raised on the way go to the innermost
 * PushBatch of the thread, whose owner sends them after committing. Inside the handlers failures
 * travel as thrown response codes, which also makes the open transaction and the unsent pushes
 * fall away.
 */
#include "serverfunction.h"

#include "servermodule.h"
#include "access/accessvalidator.h"
#include "db/database.h"
#include "db/readonlysqltransaction.h"
#include "db/sqltransaction.h"
#include "foundation/datetimeutils.h"
#include "protocol/eventdata.h"
#include "protocol/pushfactory.h"
#include "protocol/pushprotocol.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/property.h"
#include "schema/propertyaccess.h"
#include "schema/sqlutil.h"
#include "session/session.h"

#include <QDebug>
#include <QMetaMethod>
#include <QSet>
#include <QVariantList>

#include <utility>

namespace AppServer {

namespace {


// The innermost open batch of this thread. Each batch remembers the one before it and puts it back
// when destroyed, so batches nest like a stack: they must end in reverse order and on the thread
// that opened them.
thread_local ServerFunction::PushBatch* t_pushBatch = nullptr;

// The object's property names without "guid", in the object's key order.
QStringList propertyNames(const QJsonObject& object)
{
    QStringList names = object.keys();
    names.removeAll(QStringLiteral("guid"));
    return names;
}

// The ids of entities found, without the zeros of guids that name none.
QVector<qint32> knownIds(const QVector<qint32>& entityIds)
{
    // Keeps the order and any repeats, because callers step through the values read for these ids
    // in parallel with their own list: {7, 0, 9} becomes {7, 9}.
    QVector<qint32> found;
    found.reserve(entityIds.size());
    for (qint32 entityId : entityIds) {
        if (entityId != 0)
            found.append(entityId);
    }
    return found;
}

} // namespace

ServerFunction::PushBatch::PushBatch(ServerFunction* function)
    : m_function(function)
    , m_outer(t_pushBatch)
{
    t_pushBatch = this;
}

ServerFunction::PushBatch::PushBatch(Session* session)
    : m_session(session)
    , m_outer(t_pushBatch)
{
    t_pushBatch = this;
}

ServerFunction::PushBatch::~PushBatch()
{
    // Restores the outer batch, then deletes what was never sent. This is how a failure thrown
    // before send() silences the pushes already queued.
    t_pushBatch = m_outer;
    for (const auto& entry : qAsConst(m_pushes))
        delete entry.first;
}

void ServerFunction::PushBatch::send()
{
    // The list is moved out before the first push is handed over. Ownership thereby leaves the
    // batch, so the destructor cannot delete a push twice, and a push queued by a receiver
    // meanwhile does not change the list being walked.
    const QList<QPair<PushProtocol*, int>> pushes = std::move(m_pushes);
    m_pushes.clear();
    for (const auto& entry : pushes) {
        if (m_function)
            m_function->handOverPush(entry.first, entry.second);
        else if (m_session)
            m_session->sendPushEvent(entry.first, Session::PushScope(entry.second));
        else
            delete entry.first;
    }
}

ServerFunction::ServerFunction(QObject* usrdata)
    : QObject(nullptr)
    , m_usrdata(usrdata)
{
    // As a child object the user data is deleted together with this function.
    if (m_usrdata)
        m_usrdata->setParent(this);
}

void ServerFunction::registerPushAuthenticators()
{
}

void ServerFunction::onSendError()
{
    m_error = true;
}

bool ServerFunction::IsInErrorState()
{
    // Reading the state clears it: a second call answers false until onSendError() is called
    // again.
    const bool error = m_error;
    m_error = false;
    return error;
}

// A null answer means the parameter is missing, an empty one that is not null means it was sent
// without text. Callers have to tell the two apart with isNull(), not isEmpty(). A null event
// counts as a missing parameter.
QString ServerFunction::getStringParameter(const QString& name, RequestEvent* event, DispatchResult* result)
{
    const EventData& param = event ? event->param(name) : RequestEvent::m_nullParam;
    if (!param.value.isValid()) {
        if (result)
            result->message = QStringLiteral("Missing %1").arg(name);
        return QString();
    }
    const QString text = param.value.toString();
    // A valid value may still convert to a null text, which would look like a missing parameter.
    return text.isNull() ? QStringLiteral("") : text;
}

QDateTime ServerFunction::getDateTimeParameter(const QString& name, RequestEvent* event, DispatchResult* result)
{
    const QString text = getStringParameter(name, event, result);
    if (text.isNull())
        return QDateTime();
    return utcDateTimeFromString(text);
}

// Absent parameters give an empty filter text and zero for both numbers. The request must not be
// null.
Utility::SqlQueryFilter ServerFunction::listFilter(RequestEvent* request)
{
    return Utility::SqlQueryFilter(request->param(QStringLiteral("filterString")).value.toString(),
                                   request->param(QStringLiteral("offsetPosition")).value.toInt(),
                                   request->param(QStringLiteral("offsetCount")).value.toInt());
}

// Answers each guid once, at the place of its first appearance, and leaves out guids without an
// entity and entities that read as empty. The answer can therefore be shorter than guids, and
// callers must match by "guid", not by position.
QVariantList ServerFunction::readObjectsOf(const PropertyAccess& access, const QStringList& guids)
{
    QStringList distinct;
    QSet<QString> handled;
    for (const QString& guid : guids) {
        if (!handled.contains(guid)) {
            handled.insert(guid);
            distinct.append(guid);
        }
    }
    // All objects at once: one statement per property rather than one per property and object.
    const QVector<qint32> entityIds = access.entityIdsFromGuids(distinct);
    QStringList found;
    QVector<qint32> foundIds;
    // found and foundIds grow together so that index i means the same entity in both and in the
    // objects read. For A, B, A, C with B unknown, distinct is A, B, C and found is A, C, so
    // read.at(1) belongs to C.
    for (int i = 0; i < distinct.size(); ++i) {
        if (entityIds.at(i) > 0) {
            found.append(distinct.at(i));
            foundIds.append(entityIds.at(i));
        }
    }
    const QVector<QJsonObject> read = access.readObjects(foundIds);
    QVariantList objects;
    for (int i = 0; i < found.size(); ++i) {
        QJsonObject object = read.at(i);
        // Tested before the guid is inserted, as afterwards no object would be empty.
        if (object.isEmpty())
            continue;
        object.insert(QStringLiteral("guid"), found.at(i));
        objects.append(object.toVariantMap());
    }
    return objects;
}

void ServerFunction::processGetProperties(ProtocolEvent* event, int bundleId)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    // An event that is no request gets no answer at all: sigDone is not emitted.
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    Session* session = event->session();
    Database* db = databaseOf(session);
    try {
        const EventData& guidsParam = request->param(QStringLiteral("guids"));
        const EventData& namesParam = request->param(QStringLiteral("properties"));
        if (!guidsParam.value.isValid() || !namesParam.value.isValid())
            throw DispatchResult::ParameterError;
        if (!db)
            throw DispatchResult::ExecError;

        // Guids the user may not read drop out here without an error, so the request still
        // succeeds with the remaining objects.
        const QStringList guids = AccessValidator::instance()->contextAccessFilter(
            db, AccessValidator::requestUserGuid(event), guidsParam.value.toStringList(), AccessTypeIds::ReadContext);
        PropertyAccess access(session, bundleId, PropertyAccess::Remote);
        access.setProperties(namesParam.value.toStringList());

        QVariantList objects;
        {
            // Spans all reads, so that they run in one transaction, and ends before the answer is
            // assembled.
            ReadonlySqlTransaction transaction(db);
            if (!transaction.isActive())
                throw DispatchResult::ExecError;
            objects = readObjectsOf(access, guids);
        }
        result->createData(QStringLiteral("objects")).setValue(objects);
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

// Writes all remaining objects or none: a throw inside the loop rolls back the objects written
// before it and drops their pushes. Objects outside the user's writable contexts and guids naming
// no entity of the bundle are skipped instead, and the answer is still OK.
void ServerFunction::processSetProperties(ProtocolEvent* event, int bundleId, const PushFunc& pushFunc,
                                          const VerifyAccessFunc& verifyAccessFunc,
                                          const FallbackAccessFunc& fallbackAccessFunc,
                                          const BeforeWriteFunc& beforeWriteFunc)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    Session* session = event->session();
    Database* db = databaseOf(session);
    try {
        const EventData& objectsParam = request->param(QStringLiteral("objects"));
        if (!objectsParam.value.isValid())
            throw DispatchResult::ParameterError;
        if (!db)
            throw DispatchResult::ExecError;
        const QJsonArray array = QJsonArray::fromVariantList(objectsParam.value.toList());

        QStringList guids;
        for (const QJsonValue& value : array) {
            const QString guid = value.toObject().value(QStringLiteral("guid")).toString();
            if (!guid.isEmpty() && !guids.contains(guid))
                guids.append(guid);
        }
        const QString userGuid = AccessValidator::requestUserGuid(event);
        const QStringList writable =
            AccessValidator::instance()->contextAccessFilter(db, userGuid, guids, AccessTypeIds::WriteContext);
        QList<QJsonObject> objects;
        for (const QJsonValue& value : array) {
            const QJsonObject object = value.toObject();
            // Equal sizes mean that the filter removed nothing, which saves searching the list for
            // each object. With A and B requested and only A writable, 1 differs from 2 and the
            // object of B is dropped. Objects without a guid can pass here and are skipped in the
            // write loop.
            if (writable.size() == guids.size() || writable.contains(object.value(QStringLiteral("guid")).toString()))
                objects.append(object);
        }

        PropertyAccess access(session, bundleId, PropertyAccess::Remote);
        if (!access.isValid())
            throw DispatchResult::ParameterError;

        // Declared outside the transaction's scope, so the queued pushes survive until the commit
        // has succeeded.
        PushBatch pushes(this);
        {
            SqlTransaction transaction(db);
            if (!transaction.isActive())
                throw DispatchResult::ExecError;
            {
                Utility::SqlUtil util(session);
                DbEntityCache* cache = DbEntityCache::instance();
                for (const QJsonObject& object : qAsConst(objects)) {
                    const QString guid = object.value(QStringLiteral("guid")).toString();
                    if (guid.isEmpty())
                        continue;
                    // The caller's check runs only if the default one agrees, so it can narrow the
                    // access but not widen it. Widening is left to the fallback, which is asked
                    // after either refusal and must answer OK.
                    const bool allowed = defaultVerifyAccessFunc(request, object)
                                         && (!verifyAccessFunc || verifyAccessFunc(request, object));
                    if (!allowed
                        && !(fallbackAccessFunc && fallbackAccessFunc(request, object) == DispatchResult::OK))
                        throw DispatchResult::AccessDenied;

                    // The entity has to be selected before the properties are written; one that is
                    // unknown or cannot be selected is passed over without a touch or a push.
                    const qint32 entityId = cache->entityIdFromGuid(guid, db);
                    if (entityId < 1 || !access.setEntityId(entityId))
                        continue;
                    // A name the bundle lacks would be skipped by the write and reported as
                    // written; the client asked for it, so the request fails instead.
                    if (!access.setProperties(propertyNames(object)))
                        throw DispatchResult::ParameterError;
                    // Runs once the names are known to be valid but before this object changes. A
                    // Refusal thrown here undoes the whole request and reaches the client with its
                    // own code and value.
                    if (beforeWriteFunc)
                        beforeWriteFunc(request, object);
                    if (!access.writeObject(object))
                        throw DispatchResult::ExecError;
                    util.touchEntity(guid, userGuid, false);
                    // Called inside the transaction, so it should queue its push rather than send
                    // it: a later object can still fail.
                    if (pushFunc)
                        pushFunc(request, object);
                }
            }
            if (!transaction.commit())
                throw DispatchResult::ExecError;
        }
        result->setResponseCode(DispatchResult::OK);
        // Sent after the commit and before sigDone, so pushes are handed over ahead of the answer.
        pushes.send();
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    } catch (const Refusal& refusal) {
        result->setResponseCode(refusal.code);
        result->createData(refusal.name).setValue(refusal.value);
    }
    Q_EMIT sigDone(event, result);
}

void ServerFunction::processSetProperties(ProtocolEvent* event, int bundleId, const QString& pushEventName,
                                          const VerifyAccessFunc& verifyAccessFunc,
                                          const FallbackAccessFunc& fallbackAccessFunc)
{
    const PushFunc push = [pushEventName](RequestEvent* request, const QJsonObject& object) {
        defaultPushFunc(request, object, pushEventName);
    };
    processSetProperties(event, bundleId, push, verifyAccessFunc, fallbackAccessFunc);
}

bool ServerFunction::defaultVerifyAccessFunc(RequestEvent* event, const QJsonObject& object)
{
    return AccessValidator::instance()->validateAccess(event, object.value(QStringLiteral("guid")).toString());
}

void ServerFunction::defaultPushFunc(RequestEvent* event, const QJsonObject& object, const QString& eventName)
{
    if (eventName.isEmpty())
        return;
    const QList<EventData> data{
        EventData(QStringLiteral("guid"), object.value(QStringLiteral("guid")).toString()),
        EventData(QStringLiteral("requestUserGuid"), AccessValidator::requestUserGuid(event)),
    };
    queuePush(PushFactory::build(eventName, event, data), PushToSubscribers);
}

// Takes ownership of the push in every case: it is queued in the innermost batch, or deleted when
// the thread has none open. A null push is ignored.
void ServerFunction::queuePush(PushProtocol* push, int scope)
{
    if (!push)
        return;
    if (!t_pushBatch) {
        qDebug().noquote() << "FAIL push outside a transaction dropped"
                           << QString::fromLatin1(Q_FUNC_INFO);
        delete push;
        return;
    }
    t_pushBatch->m_pushes.append(qMakePair(push, scope));
}

void ServerFunction::handOverPush(PushProtocol* push, int scope)
{
    // Hands the push to one path only, since the receiver then owns it. A connected sigPush comes
    // first, then the parent module; with neither, the push is deleted.
    if (isSignalConnected(QMetaMethod::fromSignal(&ServerFunction::sigPush))) {
        Q_EMIT sigPush(push, scope);
        return;
    }
    if (auto* module = qobject_cast<ServerModule*>(parent()))
        module->handOverPush(push, scope);
    else
        delete push;
}

// Answers one object per guid, in the given order and with repeats kept, so callers may match by
// position. Without requested names no database read takes place. A null event counts as having no
// names, which is why it is used unchecked further down.
QJsonArray ServerFunction::finalizeObjectArrayWithProperties(RequestEvent* event, const QStringList& guids,
                                                              int bundleId)
{
    const QStringList names =
        event ? event->param(QStringLiteral("properties")).value.toStringList() : QStringList();
    QJsonArray answer;
    if (names.isEmpty()) {
        for (const QString& guid : guids)
            answer.append(QJsonObject{{QStringLiteral("guid"), guid}});
        return answer;
    }
    PropertyAccess access(event->session(), bundleId, PropertyAccess::Remote);
    access.setProperties(names);
    // All objects at once: one statement per property rather than one per property and object.
    const QVector<qint32> entityIds = access.entityIdsFromGuids(guids);
    const QVector<qint32> found = knownIds(entityIds);
    QVector<QJsonObject> values = access.readObjects(found);
    // Counts only the values consumed. For ids {7, 0, 9} the first guid takes values[0], the
    // second an empty object and the third values[1]. This holds as long as the zero test in the
    // loop agrees with the one in knownIds().
    int next = 0;
    const QString guidKey = QStringLiteral("guid");
    for (int i = 0; i < guids.size(); ++i) {
        // A guid of no entity of the bundle's type answers with its guid alone. The read object
        // takes the guid rather than its values being copied over one by one; it is moved out of
        // the read ones, since a copy shared with them would be copied whole by the insert.
        QJsonObject object = entityIds.at(i) != 0 ? std::move(values[next++]) : QJsonObject();
        object.insert(guidKey, guids.at(i));
        answer.append(object);
    }
    return answer;
}

QVariantList ServerFunction::objectListWithProperties(RequestEvent* event, const QStringList& guids, int bundleId)
{
    // The empty id list differs in length from any non-empty guids, which makes the overload look
    // the ids up.
    return objectListWithProperties(event, guids, QVector<qint32>(), bundleId);
}

// Without entityIds (of another length than guids) the guids are looked up here.
QVariantList ServerFunction::objectListWithProperties(RequestEvent* event, const QStringList& guids,
                                                      const QVector<qint32>& knownEntityIds, int bundleId)
{
    const QStringList names =
        event ? event->param(QStringLiteral("properties")).value.toStringList() : QStringList();
    const QString guidKey = QStringLiteral("guid");
    // A null text would come back from JSON as an empty one.
    const auto guidValue = [](const QString& guid) { return guid.isNull() ? QStringLiteral("") : guid; };
    QVariantList answer;
    answer.reserve(guids.size());
    if (names.isEmpty()) {
        for (const QString& guid : guids)
            answer.append(QVariantMap{{guidKey, guidValue(guid)}});
        return answer;
    }
    PropertyAccess access(event->session(), bundleId, PropertyAccess::Remote);
    access.setProperties(names);
    // Equal length is the only check made on the passed ids. The caller must supply them in the
    // order of guids, with 0 for a guid without an entity, or values would appear under the wrong
    // guid.
    const QVector<qint32> entityIds =
        knownEntityIds.size() == guids.size() ? knownEntityIds : access.entityIdsFromGuids(guids);
    const QVector<qint32> found = knownIds(entityIds);
    QVector<QVariantMap> values = access.readVariantMaps(found);
    int next = 0;
    for (int i = 0; i < guids.size(); ++i) {
        QVariantMap object = entityIds.at(i) != 0 ? std::move(values[next++]) : QVariantMap();
        object.insert(guidKey, guidValue(guids.at(i)));
        answer.append(object);
    }
    return answer;
}

bool ServerFunction::pushPropertiesToEntity(RequestEvent* event, const QString& guid, int bundleId)
{
    if (!event)
        return false;
    const QJsonObject props =
        QJsonObject::fromVariantMap(event->param(QStringLiteral("properties")).value.toMap());
    // Nothing to write counts as success: no transaction is opened, the guid is not looked up and
    // the entity is not touched.
    if (props.isEmpty())
        return true;
    Session* session = event->session();
    Database* db = databaseOf(session);
    if (!db)
        return false;
    PropertyAccess access(session, bundleId, PropertyAccess::Remote);
    // Names and guid are settled before the transaction starts, so a wrong one costs no rollback.
    if (!access.setProperties(props.keys()) || !access.setEntityFromGuid(guid))
        return false;

    SqlTransaction transaction(db);
    if (!transaction.isActive())
        return false;
    {
        Utility::SqlUtil util(session);
        if (!access.writeObject(props))
            return false; // the transaction rolls back what was written
        util.touchEntity(guid, AccessValidator::requestUserGuid(event), false);
    }
    return transaction.commit();
}

// Creates the entity, lets beforeWrite adjust it and writes the properties, all in one
// transaction. Each early return after the creation leaves the transaction uncommitted, so the new
// entity disappears with it.
DispatchResult::ResponseCode ServerFunction::createWithProperties(RequestEvent* event, qint32 entityTypeId,
                                                                  int bundleId, QString* guid,
                                                                  const CreateStepFunc& beforeWrite)
{
    if (!event)
        return DispatchResult::ExecError;
    const QVariant param = event->param(QStringLiteral("properties")).value;
    QJsonObject properties;
    if (!isNullValue(param)) {
        const int type = param.userType();
        // A value of another type would convert to an empty map and create an entity without the
        // properties the client sent.
        if (type != QMetaType::QVariantMap && type != QMetaType::QVariantHash && type != QMetaType::QJsonObject)
            return DispatchResult::ParameterError;
        properties = QJsonObject::fromVariantMap(param.toMap());
    }
    Session* session = event->session();
    Database* db = databaseOf(session);
    PropertyAccess access(session, bundleId, PropertyAccess::Remote);
    if (!db || !access.isValid())
        return DispatchResult::ExecError;
    try {
        SqlTransaction transaction(db);
        if (!transaction.isActive())
            return DispatchResult::ExecError;
        QString created;
        {
            Utility::SqlUtil util(session);
            created = util.createEntity(session, entityTypeId);
            if (created.isEmpty() || !access.setEntityFromGuid(created))
                return DispatchResult::ExecError;
            if (beforeWrite) {
                // The step receives the properties by pointer and may add, change or remove some.
                // The selection below is therefore made from the keys it leaves behind, not from
                // those of the request.
                const DispatchResult::ResponseCode code = beforeWrite(created, access.entityId(), &properties);
                if (code != DispatchResult::OK)
                    return code;
            }
            // Checked before anything is written: a name the client may not write is its
            // mistake (3), not a failure of the server (5).
            if (!access.setProperties(properties.keys()) || !access.selectionIsRemoteWritable())
                return DispatchResult::ParameterError;
            if (!properties.isEmpty() && !access.writeObject(properties))
                return DispatchResult::ExecError;
            util.touchEntity(created, AccessValidator::requestUserGuid(event), false);
        }
        if (!transaction.commit())
            return DispatchResult::ExecError;
        // Handed out only after the commit; on failure the caller's string keeps its old value.
        if (guid)
            *guid = created;
        return DispatchResult::OK;
    } catch (DispatchResult::ResponseCode code) {
        // Arriving here means that nothing was committed, so even a thrown OK must not be reported
        // as success.
        return code == DispatchResult::OK ? DispatchResult::ExecError : code;
    }
}

} // namespace AppServer
