/*
 * Lists the requester's notes in two steps: NoteServer::listOwnNotes chooses the guids, then the
 * base class turns them into objects with the properties the request names. The database is not
 * checked here, because listOwnNotes does that and returns false without one.
 */
#include "notelist.h"

#include "access/accessvalidator.h"
#include "messaging/noteserver.h"
#include "protocol/requestevent.h"

#include <QJsonArray>

namespace AppServer {

QString NoteList::staticSignature()
{
    return QStringLiteral("NoteList");
}

QString NoteList::signature() const
{
    return staticSignature();
}

void NoteList::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        QStringList guids;
        // The limit is applied while listing, before properties are read: of 1,200 notes at most
        // 1,000 go on to the next step.
        if (!NoteServer::listOwnNotes(event->session(), AccessValidator::requestUserGuid(event), MaxNotes, &guids))
            throw DispatchResult::ExecError;
        const QJsonArray notes = finalizeObjectArrayWithProperties(request, guids, NoteServer::NoteBundle);
        result->createData(QStringLiteral("notes")).setValue(notes.toVariantList());
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
