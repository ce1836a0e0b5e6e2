/*
 * Turns calls into requests to the note module, and its answers and pushes back into signals. Each
 * request method packs its arguments into a parameter list and sends it under a Function value;
 * response() gets that value back and picks the signal by it. Pushes take another road: the
 * constructor maps them to PushMapping ids, by which pushEvent() chooses. Signatures and event
 * names come from the server function classes, while parameter names are literals that must match
 * the ones those functions read.
 */
#include "noteclient.h"

#include "messaging/notecreate.h"
#include "messaging/notedelete.h"
#include "messaging/notegetproperties.h"
#include "messaging/notelist.h"
#include "messaging/noteserver.h"
#include "messaging/notesetproperties.h"
#include "protocol/pushevent.h"
#include "protocol/responseevent.h"

namespace AppServer {

NoteClient::NoteClient(const AuthData& auth, Client* client)
    : ClientModule(auth, client)
{
    // The request slots may be invoked queued, by name: the argument types need their names.
    qRegisterMetaType<QList<EventData>>("QList<AppServer::EventData>");
    // The pairs of signature and event name must be the same as in pushIds(). A further push needs
    // an entry in both places and a case in pushEvent(), whose default drops what it does not
    // know.
    registerPushMapping(NoteCreate::staticSignature(), NoteCreate::eventName(NoteCreate::NoteCreated), NoteCreatedPush);
    registerPushMapping(NoteDelete::staticSignature(), NoteDelete::eventName(NoteDelete::NoteDeleted), NoteDeletedPush);
    registerPushMapping(NoteSetProperties::staticSignature(),
                        NoteSetProperties::eventName(NoteSetProperties::NoteModified), NoteModifiedPush);
}

// Static, so that a caller can get the ids to listen to before it has a client object.
QStringList NoteClient::pushIds()
{
    const QString module = NoteServer::staticName();
    return {
        PushEvent::makeId(module, NoteCreate::staticSignature(), NoteCreate::eventName(NoteCreate::NoteCreated)),
        PushEvent::makeId(module, NoteDelete::staticSignature(), NoteDelete::eventName(NoteDelete::NoteDeleted)),
        PushEvent::makeId(module, NoteSetProperties::staticSignature(),
                          NoteSetProperties::eventName(NoteSetProperties::NoteModified)),
    };
}

void NoteClient::createNote(const QString& text)
{
    // An empty text is still a full request: NoteCreate then makes the note and skips writing the
    // text.
    const QList<EventData> params{EventData(QStringLiteral("annotation"), text)};
    sendRequest<NoteServer, NoteCreate>(CreateNote, &params);
}

void NoteClient::deleteNote(const QString& guid)
{
    const QList<EventData> params{EventData(QStringLiteral("guid"), guid)};
    sendRequest<NoteServer, NoteDelete>(DeleteNote, &params);
}

void NoteClient::listNotes(const QStringList& properties)
{
    const QList<EventData> params{EventData(QStringLiteral("properties"), properties)};
    sendRequest<NoteServer, NoteList>(ListNotes, &params);
}

QString NoteClient::getNoteProperties(const QStringList& guids, const QStringList& properties)
{
    const QList<EventData> params = makeGetPropertiesEventData(guids, properties);
    // Filled in by sendRequest. The signal with the answer does not carry this id, only the
    // objects, each with the "guid" of its note.
    QString requestId;
    sendRequest<NoteServer, NoteGetProperties>(GetNoteProperties, &params, &requestId);
    return requestId;
}

QString NoteClient::setNoteProperties(const QString& guid, const QList<EventData>& properties)
{
    // Even a single note travels as a list of objects, because NoteSetProperties::checkObjects
    // walks the list "objects".
    const QList<EventData> params = makeSetPropertiesEventData(guid, properties);
    QString requestId;
    sendRequest<NoteServer, NoteSetProperties>(SetNoteProperties, &params, &requestId);
    return requestId;
}

void NoteClient::response(ResponseEvent* event, int functionId)
{
    switch (functionId) {
    case CreateNote:
        Q_EMIT sigNoteCreated(event->param(QStringLiteral("guid")).value.toString());
        break;
    case GetNoteProperties:
        Q_EMIT sigNoteGetProperties(getPropertyObjectsFromResponse(event));
        break;
    case ListNotes:
        Q_EMIT sigNoteList(QJsonArray::fromVariantList(event->param(QStringLiteral("notes")).value.toList()));
        break;
    default:
        // Change and deletion are seen through the pushes.
        break;
    }
}

void NoteClient::pushEvent(PushEvent* event, QString pushId)
{
    const auto text = [event](const char* name) { return event->param(QLatin1String(name)).value.toString(); };
    switch (resolvePushMapping(pushId)) {
    case NoteCreatedPush:
        Q_EMIT sigPushNoteCreated(text("guid"));
        break;
    case NoteModifiedPush:
        // Only this push names the requester as well; created and deleted pushes are built with
        // "guid" alone.
        Q_EMIT sigPushNoteModified(text("guid"), text("requestUserGuid"));
        break;
    case NoteDeletedPush:
        Q_EMIT sigPushNoteDeleted(text("guid"));
        break;
    default:
        break;
    }
}

} // namespace AppServer
