/*
 * Deletes one note of the requester for good. The parameter, the database, the entity type and the
 * ownership are checked before a transaction is opened, so a refused request changes nothing.
 * deleteNoteRows() then removes the owner link and the rows, the push is queued, and it is sent
 * only once the commit has succeeded. Any failure is thrown as a response code and ends in the one
 * catch before sigDone.
 */
#include "notedelete.h"

#include "access/accessvalidator.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqltransaction.h"
#include "links/linkserver.h"
#include "messaging/noteserver.h"
#include "protocol/pushfactory.h"
#include "protocol/pushprotocol.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "session/session.h"

namespace AppServer {

namespace {

// The rows that name the note by its entity id, deleted in this order; the entity row last.
const char* const NoteRowDeletes[] = {
    "DELETE FROM field_explanation_data WHERE entity_id = :id",
    "DELETE FROM field_color_data WHERE entity_id = :id",
    "DELETE FROM field_lastmodifiedtime_data WHERE entity_id = :id",
    "DELETE FROM field_lastmodifiedtime_private_data WHERE entity_id = :id",
    "DELETE FROM entity_data WHERE entity_id = :id",
};

} // namespace

QString NoteDelete::staticSignature()
{
    return QStringLiteral("NoteDelete");
}

QString NoteDelete::signature() const
{
    return staticSignature();
}

QString NoteDelete::eventName(int eventId)
{
    return eventId == NoteDeleted ? QStringLiteral("NoteDeleted") : QString();
}

void NoteDelete::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        // Null means that the parameter is absent. An empty text is not null, so it goes on to the
        // type check and is refused there.
        const QString guid = getStringParameter(QStringLiteral("guid"), request, result);
        if (guid.isNull())
            throw DispatchResult::ParameterError;
        Session* session = event->session();
        Database* db = databaseOf(session);
        if (!db)
            throw DispatchResult::ExecError;
        // Tested before the ownership, so that a guid of another kind of entity answers
        // ParameterError and not AccessDenied.
        if (DbEntityCache::instance()->entityTypeIdFromGuid(guid, db) != NoteServer::NoteEntityType) {
            result->message = QStringLiteral("Wrong entity type.");
            throw DispatchResult::ParameterError;
        }
        const QString userGuid = AccessValidator::requestUserGuid(event);
        if (!NoteServer::isOwnNote(session, userGuid, guid))
            throw DispatchResult::AccessDenied;

        PushBatch pushes(this);
        {
            SqlTransaction transaction(db);
            // The order matters: without an active transaction the rows must not be touched, since
            // each DELETE would then stand on its own and a later failure could not undo it.
            if (!transaction.isActive() || !deleteNoteRows(session, userGuid, guid))
                throw DispatchResult::ExecError;
            PushProtocol* push =
                PushFactory::build(eventName(NoteDeleted), request, {EventData(QStringLiteral("guid"), guid)});
            push->setRecipients({userGuid});
            queuePush(push, PushToSubscribers);
            if (!transaction.commit())
                throw DispatchResult::ExecError;
        }
        pushes.send();
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

// Rolls nothing back itself. After false some rows may already be deleted, so the caller must
// leave its transaction uncommitted, as onDoStuff does by throwing.
bool NoteDelete::deleteNoteRows(Session* session, const QString& ownerGuid, const QString& guid)
{
    Database* db = session->database();
    // The tables are keyed by the numeric entity id, not by the guid; an id below 1 stands for no
    // entity.
    const qint32 entityId = DbEntityCache::instance()->entityIdFromGuid(guid, db);
    if (entityId < 1)
        return false;
    {
        // While the note still exists: the store removes links to live entities only.
        LinkServer::SharedFunctionality links(session);
        if (links.removeLinks(LinkTypeIds::Related, ownerGuid, {guid}).second != QStringList{guid})
            return false;
    }
    // A DELETE that matches no row still succeeds, so a note without a colour or a text passes
    // through the same list. Only a statement that cannot be run stops the loop.
    for (const char* sql : NoteRowDeletes) {
        OrvoSqlQuery query(db);
        query.prepare(QString::fromLatin1(sql));
        query.bindValue(QStringLiteral(":id"), entityId);
        if (!query.exec())
            return false;
    }
    return true;
}

} // namespace AppServer
