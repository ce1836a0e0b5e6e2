/*
 * Creates one note in a single transaction: the entity first, since the link and the text need its
 * guid, then the owner link, then the text. A step that must not fail throws a response code, and
 * the one catch at the end stores it, so sigDone is emitted after success and failure alike. The
 * push is queued inside the transaction but sent only after the commit.
 */
#include "notecreate.h"

#include "access/accessvalidator.h"
#include "db/sqltransaction.h"
#include "links/linkserver.h"
#include "messaging/noteserver.h"
#include "protocol/pushfactory.h"
#include "protocol/pushprotocol.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "schema/sqlutil.h"
#include "session/session.h"

namespace AppServer {

QString NoteCreate::staticSignature()
{
    return QStringLiteral("NoteCreate");
}

QString NoteCreate::signature() const
{
    return staticSignature();
}

QString NoteCreate::eventName(int eventId)
{
    return eventId == NoteCreated ? QStringLiteral("NoteCreated") : QString();
}

void NoteCreate::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        Session* session = event->session();
        Database* db = databaseOf(session);
        if (!db)
            throw DispatchResult::ExecError;
        const QString userGuid = AccessValidator::requestUserGuid(event);
        // The text is data: kept as sent, never trimmed, never part of a message.
        const QString text = request->param(QStringLiteral("annotation")).value.toString();

        // Declared outside the transaction's block so that it outlives it. A throw from inside the
        // block skips send(), so no session hears of a note that was not kept.
        PushBatch pushes(this);
        QString guid;
        {
            SqlTransaction transaction(db);
            if (!transaction.isActive())
                throw DispatchResult::ExecError;
            guid = Utility::SqlUtil(session).createEntity(session, NoteServer::NoteEntityType);
            if (guid.isEmpty()) {
                result->message = QStringLiteral("Failed to create note");
                throw DispatchResult::ExecError;
            }
            {
                LinkServer::SharedFunctionality links(session);
                // The second part of the result must be exactly the one new guid; an empty list,
                // for example, ends the request before the commit. The link is required because
                // NoteServer::isOwnNote asks for it: a note without it could be neither read nor
                // deleted by its creator.
                if (links.addLinks(LinkTypeIds::Related, userGuid, {guid}).second != QStringList{guid})
                    throw DispatchResult::ExecError;
            }
            if (!text.isEmpty()) {
                // A note without its text is still a note: the outcome is not checked.
                PropertyAccess access(session, NoteServer::NoteBundle, guid, PropertyAccess::Local);
                access.writeValue(PropertyIds::Annotation, text);
            }
            PushProtocol* push =
                PushFactory::build(eventName(NoteCreated), request, {EventData(QStringLiteral("guid"), guid)});
            // Notes are private: only the owner's sessions learn of a new one.
            push->setRecipients({userGuid});
            queuePush(push, PushToSubscribers);
            if (!transaction.commit())
                throw DispatchResult::ExecError;
        }
        // By now the block is closed and the note committed, so a session that reacts to the push
        // at once can find it.
        pushes.send();
        result->createData(QStringLiteral("guid")).setValue(guid);
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
