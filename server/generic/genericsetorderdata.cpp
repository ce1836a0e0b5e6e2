/*
 * Turns one request into the replacement of a stored ordering. The slot tests the source guid and
 * the length of the list, then access, then translates the option name and cleans the list, and
 * only after that opens a transaction around the store call. A refusal at any step is thrown as a
 * response code and caught in the same slot, so a single result leaves through sigDone whichever
 * step ended the work.
 */
#include "genericsetorderdata.h"

#include "access/accessvalidator.h"
#include "db/sqltransaction.h"
#include "generic/genericserver.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/dbrelationcache.h"
#include "session/session.h"

#include <QSet>

namespace AppServer {

namespace {

// guids without repeats (first occurrences kept) and without entries naming no entity: the
// store would keep those as gaps or as rows of entity 0.
QStringList storableEntries(const QStringList& guids, Database* db)
{
    DbEntityCache* entities = DbEntityCache::instance();
    QSet<QString> seen;
    QStringList kept;
    for (const QString& guid : guids) {
        // For a, b, a the second a is skipped here. A guid is marked as seen before its lookup, so
        // a repeated unknown one is looked up once.
        if (seen.contains(guid))
            continue;
        seen.insert(guid);
        if (entities->entityIdFromGuid(guid, db) > 0)
            kept.append(guid);
    }
    return kept;
}

} // namespace

QString GenericSetOrderData::staticSignature()
{
    return QStringLiteral("GenericSetOrderData");
}

QString GenericSetOrderData::signature() const
{
    return staticSignature();
}

qint32 GenericSetOrderData::storedOption(RequestEvent* request, Database* db)
{
    DbRelationCache* relations = DbRelationCache::instance();
    const qint32 linkType = relations->linkTypeFromName(request->param(QStringLiteral("option")).value.toString());
    // Link type 0 has no option row; asking the cache would only cost a statement.
    return linkType == 0 ? 0 : relations->dbIdFromType(linkType, db);
}

qint32 GenericSetOrderData::subcontext(RequestEvent* request)
{
    return request->param(QStringLiteral("subcontextEntity")).value.toInt();
}

void GenericSetOrderData::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        const QString srcGuid = getStringParameter(QStringLiteral("srcObjGuid"), request, result);
        // Only a null text ends the request here; a guid that is present but empty goes on to the
        // access checks.
        if (srcGuid.isNull())
            throw DispatchResult::ExecError;
        const QStringList asked = request->param(QStringLiteral("orderedObjGuids")).value.toStringList();
        // Counts the entries as sent, before repeats are dropped: 10,001 copies of one guid are
        // refused although a single row would remain.
        if (asked.size() > MaxEntries)
            throw DispatchResult::ParameterError;
        Session* session = event->session();
        Database* db = databaseOf(session);
        if (!db)
            throw DispatchResult::ExecError;
        AccessValidator* validator = AccessValidator::instance();
        if (!validator->validateAccess(event, srcGuid)
            || validator->contextAccessFilter(session, {srcGuid}, AccessTypeIds::WriteContext).isEmpty())
            throw DispatchResult::AccessDenied;

        const qint32 option = storedOption(request, db);
        const qint32 subcontextId = subcontext(request);
        const QStringList entries = storableEntries(asked, db);
        // Lives inside the try block, so a throw before the commit destroys it uncommitted and the
        // old ordering stays.
        SqlTransaction transaction(db);
        if (!transaction.isActive())
            throw DispatchResult::ExecError;
        bool stored = false;
        {
            // Gone before the commit, and with it the store's prepared statements.
            GenericServer::SharedFunctionality store(session);
            stored = store.setOrderData(srcGuid, entries, option, subcontextId);
        }
        // The commit is attempted only when the store reported success.
        if (!stored || !transaction.commit())
            throw DispatchResult::ExecError;
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
