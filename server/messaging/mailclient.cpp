/*
 * Turns method calls into requests to the mail module, and its answers and pushes into signals.
 * Each request slot builds a list of named parameters and sends it under a Function value;
 * response switches on that value to choose the signal for the answer. Pushes take a separate
 * road: the constructor maps their names to PushMapping values, and pushEvent switches on the
 * value resolved from the push id. The wire names in the builders and in the two handlers have to
 * agree with those of the server's functions.
 */
#include "mailclient.h"

#include "messaging/mailcreate.h"
#include "messaging/maildelete.h"
#include "messaging/mailgetproperties.h"
#include "messaging/maillist.h"
#include "messaging/maillistconvo.h"
#include "messaging/maillistconvoitems.h"
#include "messaging/mailserver.h"
#include "messaging/mailsetfavorite.h"
#include "messaging/mailsetproperties.h"
#include "protocol/pushevent.h"
#include "protocol/responseevent.h"

#include <QVariant>

namespace AppServer {

namespace {

// The answer's text of name; empty when it lacks a valid one.
QString mailAnswerText(ResponseEvent* event, const QString& name)
{
    // The validity test separates a missing parameter from a present one, but both a missing and
    // an empty text come out as empty, so callers need only isEmpty.
    const QVariant value = event->param(name).value;
    return value.isValid() ? value.toString() : QString();
}

} // namespace

// Registration happens here, before a request slot can be called on the object or a push can reach
// it.
MailClient::MailClient(const AuthData& auth, Client* client)
    : ClientModule(auth, client)
{
    // The request slots may be invoked queued, by name: the argument types need their names.
    qRegisterMetaType<QList<EventData>>("QList<AppServer::EventData>");
    // The strings repeat the fully qualified spelling used in the slot declarations of the header.
    // Qt looks up queued argument types by name, so a slot whose parameter type is renamed or
    // spelled differently needs the matching change here.
    qRegisterMetaType<ListMailsOptions>("AppServer::MailClient::ListMailsOptions");
    qRegisterMetaType<ListConvoItemsOptions>("AppServer::MailClient::ListConvoItemsOptions");
    // Each mapping ties a function's signature and event name to the value that pushEvent switches
    // on. A new push needs an entry here, one in pushIds and a case in pushEvent; without the
    // mapping its id does not resolve to that case.
    registerPushMapping(MailCreate::staticSignature(), MailCreate::eventName(MailCreate::MailCreated), MailCreatedPush);
    registerPushMapping(MailDelete::staticSignature(), MailDelete::eventName(MailDelete::MailDeleted), MailDeletedPush);
    registerPushMapping(MailSetProperties::staticSignature(),
                        MailSetProperties::eventName(MailSetProperties::MailModified), MailModifiedPush);
    registerPushMapping(MailSetFavorite::staticSignature(),
                        MailSetFavorite::eventName(MailSetFavorite::FavoriteStateChanged), FavoriteStateChangedPush);
}

// Builds the ids from the same signatures and event names as the constructor's mappings, so that
// what a client listens to is also what pushEvent can resolve.
QStringList MailClient::pushIds()
{
    const QString module = MailServer::staticName();
    return {
        PushEvent::makeId(module, MailCreate::staticSignature(), MailCreate::eventName(MailCreate::MailCreated)),
        PushEvent::makeId(module, MailDelete::staticSignature(), MailDelete::eventName(MailDelete::MailDeleted)),
        PushEvent::makeId(module, MailSetProperties::staticSignature(),
                          MailSetProperties::eventName(MailSetProperties::MailModified)),
        PushEvent::makeId(module, MailSetFavorite::staticSignature(),
                          MailSetFavorite::eventName(MailSetFavorite::FavoriteStateChanged)),
    };
}

// Takes a plain int because the options carry the role as one, so a value outside the enumeration
// can arrive; 7, for example, falls through to the empty text.
QString MailClient::sortRoleName(int sortRole)
{
    switch (sortRole) {
    case SortById:
        return QStringLiteral("id");
    case SortByText:
        return QStringLiteral("text");
    case SortByTimestamp:
        return QStringLiteral("timestamp");
    default:
        return QStringLiteral("");
    }
}

QString MailClient::listTypeName(int listType)
{
    switch (listType) {
    case Inbound:
        return QStringLiteral("inbound");
    case Outbound:
        return QStringLiteral("outbound");
    case Favorites:
        return QStringLiteral("favorites");
    case Replies:
        return QStringLiteral("replies");
    case Recent:
        return QStringLiteral("recent");
    case Related:
        return QStringLiteral("related");
    default:
        return QStringLiteral("");
    }
}

// Every parameter is sent, even when it still has its default. Untouched options therefore ask for
// sort role "id", ascending, offset 0, count 0 and list type "inbound". The enumeration values
// themselves never go over the wire, only their names do.
QList<EventData> MailClient::listMailsParams(const ListMailsOptions& options, const QStringList& properties)
{
    return {
        EventData(QStringLiteral("srcObjectGuid"), options.srcObjectGuid),
        EventData(QStringLiteral("filterString"), options.filterString),
        EventData(QStringLiteral("sortRole"), sortRoleName(options.sortRole)),
        EventData(QStringLiteral("sortAsc"), options.sortAsc),
        EventData(QStringLiteral("offsetPosition"), options.offsetPosition),
        EventData(QStringLiteral("offsetCount"), options.offsetCount),
        EventData(QStringLiteral("listType"), listTypeName(options.listType)),
        EventData(QStringLiteral("properties"), properties),
    };
}

// Leaves out empty optional values instead of sending them empty. A plain message to two receivers
// thus carries just "text" and "receiverGuids", while one without receivers lacks the latter
// altogether. The text is sent even when it is empty.
QList<EventData> MailClient::createMailParams(const QString& text, const QString& srcMailGuid,
                                              const QString& relatedObjGuid, const QStringList& receiverGuids)
{
    QList<EventData> params{EventData(QStringLiteral("text"), text)};
    if (!srcMailGuid.isEmpty())
        params.append(EventData(QStringLiteral("srcMailGuid"), srcMailGuid));
    if (!relatedObjGuid.isEmpty())
        params.append(EventData(QStringLiteral("relatedObjGuid"), relatedObjGuid));
    if (!receiverGuids.isEmpty())
        params.append(EventData(QStringLiteral("receiverGuids"), receiverGuids));
    return params;
}

void MailClient::listMails(const ListMailsOptions& options, const QStringList& properties)
{
    const QList<EventData> params = listMailsParams(options, properties);
    sendRequest<MailServer, MailList>(ListMails, &params);
}

void MailClient::createMail(const QString& text, const QString& srcMailGuid, const QString& relatedObjGuid,
                            const QStringList& receiverGuids)
{
    const QList<EventData> params = createMailParams(text, srcMailGuid, relatedObjGuid, receiverGuids);
    sendRequest<MailServer, MailCreate>(CreateMail, &params);
}

void MailClient::deleteMail(const QString& guid)
{
    const QList<EventData> params{EventData(QStringLiteral("guid"), guid)};
    sendRequest<MailServer, MailDelete>(DeleteMail, &params);
}

// The caller gets the request's guid from sendRequest through the out parameter, which lets it
// tell several pending requests apart. The signal with the answer does not carry that guid.
QString MailClient::getMailProperties(const QStringList& guids, const QStringList& properties)
{
    const QList<EventData> params = makeGetPropertiesEventData(guids, properties);
    QString requestId;
    sendRequest<MailServer, MailGetProperties>(GetMailProperties, &params, &requestId);
    return requestId;
}

// Works like getMailProperties, except that the parameters combine one message guid with the new
// property values.
QString MailClient::setMailProperties(const QString& guid, const QList<EventData>& properties)
{
    const QList<EventData> params = makeSetPropertiesEventData(guid, properties);
    QString requestId;
    sendRequest<MailServer, MailSetProperties>(SetMailProperties, &params, &requestId);
    return requestId;
}

void MailClient::setMailFavorite(const QString& guid, bool favoriteState)
{
    const QList<EventData> params{EventData(QStringLiteral("guid"), guid),
                                  EventData(QStringLiteral("favoriteState"), favoriteState)};
    sendRequest<MailServer, MailSetFavorite>(SetMailFavorite, &params);
}

// The one request here without parameters, so the call passes no list.
void MailClient::listConvo()
{
    sendRequest<MailServer, MailListConvo>(ListConvo);
}

void MailClient::listConvoItems(const QString& partnerGuid, const ListConvoItemsOptions& options)
{
    // Only the offset can be chosen for a page of the conversation; no count is sent with it.
    const QList<EventData> params{EventData(QStringLiteral("partnerGuid"), partnerGuid),
                                  EventData(QStringLiteral("offset"), options.offset)};
    sendRequest<MailServer, MailListConvoItems>(ListConvoItems, &params);
}

// The functionId is the Function value given to sendRequest, so a new request needs its own case
// here or its answer passes without a signal.
void MailClient::response(ResponseEvent* event, int functionId)
{
    switch (functionId) {
    case CreateMail: {
        const QString guid = mailAnswerText(event, QStringLiteral("guid"));
        // Success is read from the guid alone: an answer with guid "A" emits true and "A", one
        // without a guid emits false and an empty text.
        Q_EMIT sigMailCreated(!guid.isEmpty(), guid);
        break;
    }
    case DeleteMail: {
        const QString guid = mailAnswerText(event, QStringLiteral("guid"));
        Q_EMIT sigMailDeleted(!guid.isEmpty(), guid);
        break;
    }
    case GetMailProperties:
        Q_EMIT sigGetMailProperties(getPropertyObjectsFromResponse(event));
        break;
    case SetMailProperties:
        Q_EMIT sigSetMailProperties(mailAnswerText(event, QStringLiteral("guid")));
        break;
    case ListMails: {
        // Three outcomes are folded into one int: true gives 1, false gives 0, and a missing value
        // gives -1, so a listener can tell "no more" from "not said". Treating the number as a
        // bool would make -1 look like more data.
        const QVariant moreData = event->param(QStringLiteral("moreData")).value;
        Q_EMIT sigMailList(getPropertyObjectsFromResponse(event), moreData.isValid() ? int(moreData.toBool()) : -1);
        break;
    }
    case SetMailFavorite:
        responseFavoriteState(event);
        break;
    case ListConvo:
        Q_EMIT sigListConvo(getPropertyObjectsFromResponse(event));
        break;
    case ListConvoItems:
        Q_EMIT sigListConvoItems(getPropertyObjectsFromResponse(event));
        break;
    default:
        break;
    }
}

void MailClient::responseFavoriteState(ResponseEvent* event)
{
    const QVariant guid = event->param(QStringLiteral("guid")).value;
    const QVariant state = event->param(QStringLiteral("favoriteState")).value;
    // Validity is checked on both values because a state of false is a real answer. Converted
    // without the check, a missing state would also read as false and be reported as a favourite
    // that was removed.
    if (guid.isValid() && state.isValid())
        Q_EMIT sigSetFavoriteState(guid.toString(), state.toBool());
}

bool MailClient::responseError(DispatchResult*, ResponseEvent*, int)
{
    // False tells the base that nothing was handled here.
    return false;
}

// Values are converted without a validity check, unlike in responseFavoriteState: a field missing
// from the push arrives in the signal as an empty text, an empty list or false.
void MailClient::pushEvent(PushEvent* event, QString pushId)
{
    // Captures the event pointer only, so the lambda must not be used after this call.
    const auto value = [event](const char* name) { return event->param(QLatin1String(name)).value; };
    // The mapping set up in the constructor decides the case; an id that resolves to none of the
    // four values is ignored.
    switch (resolvePushMapping(pushId)) {
    case MailCreatedPush:
        Q_EMIT sigPushMailCreated(value("guid").toString(), value("srcMailGuid").toString(),
                                  value("relatedObjGuid").toString(), value("sender").toString(),
                                  value("recipients").toStringList());
        break;
    case MailModifiedPush:
        Q_EMIT sigPushMailModified(value("guid").toString(), value("requestUserGuid").toString());
        break;
    case MailDeletedPush:
        Q_EMIT sigPushMailDeleted(value("guid").toString());
        break;
    case FavoriteStateChangedPush:
        Q_EMIT sigPushMailFavoriteStateChanged(value("guid").toString(), value("favoriteState").toBool());
        break;
    default:
        break;
    }
}

} // namespace AppServer
