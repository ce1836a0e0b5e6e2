/*
 * Turns calls about boards into server requests, and answers and pushes back into Qt signals. A
 * request slot builds a parameter list and hands it to sendRequest with a Function value; response
 * and responseError use that value to pick the signal. Pushes take a second path: the constructor
 * ties a signature and event name to a PushMapping value, which pushEvent looks up. The class has
 * no fields of its own, so nothing here links a signal to the particular call that led to it.
 */
#include "boardclient.h"

#include "boards/boardcreate.h"
#include "boards/boarddelete.h"
#include "boards/boardgetproperties.h"
#include "boards/boardlist.h"
#include "boards/boardserver.h"
#include "boards/boardsetproperties.h"
#include "protocol/dispatchresult.h"
#include "protocol/pushevent.h"
#include "protocol/responseevent.h"

namespace AppServer {

namespace {

// Answers without data come out as an empty string, which is why the set and delete signals carry
// an empty guid.
QString boardAnswerText(ResponseEvent* event, const char* name)
{
    return event->param(QLatin1String(name)).value.toString();
}

} // namespace

BoardClient::BoardClient(const AuthData& auth, Client* client)
    : ClientModule(auth, client)
{
    // The request slots may be invoked queued, by name: the argument types need their names.
    qRegisterMetaType<QList<EventData>>("QList<AppServer::EventData>");
    // The text must match the parameter type as spelled in the declaration of listBoards, because
    // a queued call by name looks the type up by that string.
    qRegisterMetaType<FilterParameters>("AppServer::BoardClient::FilterParameters");
    // A push mapped here also needs its id in pushIds, or a client that listens to just those ids
    // will not get it.
    registerPushMapping(BoardCreate::staticSignature(), BoardCreate::eventName(BoardCreate::BoardCreated),
                        BoardCreatedPush);
    registerPushMapping(BoardDelete::staticSignature(), BoardDelete::eventName(BoardDelete::BoardDeleted),
                        BoardDeletedPush);
    registerPushMapping(BoardSetProperties::staticSignature(),
                        BoardSetProperties::eventName(BoardSetProperties::BoardModified), BoardModifiedPush);
}

QStringList BoardClient::pushIds()
{
    const QString module = BoardServer::staticName();
    return {
        PushEvent::makeId(module, BoardCreate::staticSignature(), BoardCreate::eventName(BoardCreate::BoardCreated)),
        PushEvent::makeId(module, BoardDelete::staticSignature(), BoardDelete::eventName(BoardDelete::BoardDeleted)),
        PushEvent::makeId(module, BoardSetProperties::staticSignature(),
                          BoardSetProperties::eventName(BoardSetProperties::BoardModified)),
    };
}

QList<EventData> BoardClient::listBoardsParams(const FilterParameters& filter)
{
    // These two go out even when empty. With filterString "abc" and archived false the result has
    // three parameters: parentGuid, properties, filterString.
    QList<EventData> params{EventData(QStringLiteral("parentGuid"), filter.parentGuid),
                            EventData(QStringLiteral("properties"), filter.properties)};
    if (!filter.filterString.isEmpty())
        params << EventData(QStringLiteral("filterString"), filter.filterString);
    // The server reads an absent flag as false, so false is never sent.
    if (filter.archived)
        params << EventData(QStringLiteral("archived"), true);
    return params;
}

QList<EventData> BoardClient::createBoardParams(const QString& parentGuid, const QList<EventData>& properties)
{
    // The parent travels beside the property map, not inside it, so three property values still
    // give two parameters.
    return makeCreateEventData(properties) << EventData(QStringLiteral("parentGuid"), parentGuid);
}

void BoardClient::getBoardProperties(const QStringList& guids, const QStringList& properties)
{
    const QList<EventData> params = makeGetPropertiesEventData(guids, properties);
    // The list is a local passed by address, so the pointer is valid only until this slot returns.
    sendRequest<BoardServer, BoardGetProperties>(GetBoardProperties, &params, nullptr, DefaultTimeout);
}

void BoardClient::setBoardProperties(const QString& boardGuid, const QList<EventData>& properties,
                                     const QString& revision)
{
    QList<EventData> params = makeSetPropertiesEventData(boardGuid, properties);
    // Leaving the parameter out makes the save unconditional: it goes out without the check for a
    // changed board.
    if (!revision.isEmpty())
        params.append(EventData(BoardSetProperties::RevisionParameter, revision));
    sendRequest<BoardServer, BoardSetProperties>(SetBoardProperties, &params, nullptr, DefaultTimeout);
}

void BoardClient::listBoards(const FilterParameters& filter)
{
    const QList<EventData> params = listBoardsParams(filter);
    sendRequest<BoardServer, BoardList>(ListBoards, &params, nullptr, DefaultTimeout);
}

void BoardClient::createBoard(const QString& parentGuid, const QList<EventData>& properties)
{
    const QList<EventData> params = createBoardParams(parentGuid, properties);
    sendRequest<BoardServer, BoardCreate>(CreateBoard, &params, nullptr, DefaultTimeout);
}

void BoardClient::deleteBoard(const QString& boardGuid)
{
    const QList<EventData> params{EventData(QStringLiteral("guid"), boardGuid)};
    sendRequest<BoardServer, BoardDelete>(DeleteBoard, &params, nullptr, DefaultTimeout);
}

void BoardClient::response(ResponseEvent* event, int functionId)
{
    switch (functionId) {
    case GetBoardProperties:
        Q_EMIT sigGetBoardProperties(getPropertyObjectsFromResponse(event));
        break;
    case SetBoardProperties:
        Q_EMIT sigSetBoardProperties(boardAnswerText(event, "guid"));
        break;
    case ListBoards:
        Q_EMIT sigBoardList(getPropertyObjectsFromResponse(event));
        break;
    case CreateBoard:
        Q_EMIT sigBoardCreated(boardAnswerText(event, "guid"));
        break;
    case DeleteBoard:
        Q_EMIT sigBoardDeleted(boardAnswerText(event, "guid"));
        break;
    default:
        break;
    }
}

bool BoardClient::responseError(DispatchResult* result, ResponseEvent* event, int functionId)
{
    // False leaves the error to the base. The event is tested for null before its parameter is
    // read, so that order must stay. A SetBoardProperties answer with ExecError and the flag set
    // gets past this test; the same answer without the flag, or for ListBoards, does not.
    if (functionId != SetBoardProperties || result->responseCode != DispatchResult::ExecError || !event
        || !event->param(BoardSetProperties::BoardChangedAnswer).value.toBool())
        return false;
    // The signal names no board, so a caller with several saves under way cannot tell from it
    // which one was refused.
    Q_EMIT sigBoardChanged();
    return true;
}

void BoardClient::pushEvent(PushEvent* event, QString pushId)
{
    const auto text = [event](const char* name) { return event->param(QLatin1String(name)).value.toString(); };
    switch (resolvePushMapping(pushId)) {
    case BoardCreatedPush:
        Q_EMIT sigPushBoardCreated(text("guid"));
        break;
    // Unlike the created and deleted pushes, this one also passes on requestUserGuid.
    case BoardModifiedPush:
        Q_EMIT sigPushBoardModified(text("guid"), text("requestUserGuid"));
        break;
    case BoardDeletedPush:
        Q_EMIT sigPushBoardDeleted(text("guid"));
        break;
    default:
        break;
    }
}

} // namespace AppServer
