/*
 * Soft-deletes one user on request and tells the subscribers about it. onDoStuff runs the checks
 * in a fixed order: the right, the parameter, the database, the live user, the administrator. Only
 * then does markUserDeleted write. The write and the queued push sit inside one transaction, and
 * the push leaves after the commit. Each refusal is thrown as a response code and caught at the
 * end, so a request ends in one sigDone whether it worked or not.
 */
#include "userdelete.h"

#include "access/accessvalidator.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqltransaction.h"
#include "protocol/pushfactory.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/sqlutil.h"
#include "session/session.h"
#include "users/userserver.h"

#include <QDebug>

namespace AppServer {

namespace {

// True means that the statement ran, not that a row changed: a guid without a row also gives true.
// The caller therefore tests isLiveEntity first, in the same transaction.
bool markUserDeleted(Database* db, const QString& guid)
{
    OrvoSqlQuery query(db);
    query.prepare(QStringLiteral("UPDATE entity_data SET deleted = '1' WHERE guid = :userGuid"));
    query.bindValue(QStringLiteral(":userGuid"), guid);
    return query.exec();
}

} // namespace

QString UserDelete::staticSignature()
{
    return QStringLiteral("UserDelete");
}

QString UserDelete::signature() const
{
    return staticSignature();
}

QString UserDelete::eventName(int eventId)
{
    return eventId == UserDeleted ? QStringLiteral("UserDeleted") : QString();
}

void UserDelete::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        AccessValidator* validator = AccessValidator::instance();
        if (!validator->validateAccess(event, AccessTypeIds::WriteUser))
            throw DispatchResult::AccessDenied;
        const QString guid = getStringParameter(QStringLiteral("guid"), request, result);
        // isNull lets an empty but non-null text through; such a guid is left to the live-user
        // test below.
        if (guid.isNull())
            throw DispatchResult::ParameterError;
        Session* session = event->session();
        Database* db = session ? session->database() : nullptr;
        if (!db)
            throw DispatchResult::ExecError;

        // Declared outside the transaction's block so that it outlives it: a throw inside the
        // block skips send(), and the queued push stays unsent.
        PushBatch pushes(this);
        {
            SqlTransaction transaction(db);
            if (!transaction.isActive())
                throw DispatchResult::ExecError;
            if (!Utility::SqlUtil(db).isLiveEntity(guid, EntityTypeIds::User)) {
                result->message = QStringLiteral("No user '%1'").arg(guid);
                throw DispatchResult::ParameterError;
            }
            // Authentication refuses deleted users: the account would lose its administrator.
            if (guid == validator->adminGuid(db))
                throw DispatchResult::AccessDenied;
            if (!markUserDeleted(db, guid)) {
                result->message = QStringLiteral("user deletion failed");
                throw DispatchResult::ExecError;
            }
            qDebug().noquote() << "[OrVo UserDelete]" << guid;
            validator->rightsChanged(db);
            // Queued before the commit but sent after it, so that subscribers do not hear of a
            // deletion that failed to commit.
            queuePush(PushFactory::build(eventName(UserDeleted), request, {EventData(QStringLiteral("guid"), guid)}),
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
