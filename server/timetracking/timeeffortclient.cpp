/*
 * Turns method calls into time effort requests, and their answers and pushes into signals. A
 * request method packs its arguments into named parameters and sends them with a function id;
 * response() and responseError() later choose the signal by that id. Pushes take a separate path:
 * the constructor registers a mapping table, and pushEvent() resolves each push id against it.
 * Calls do not wait for an answer, and results come back through signals only. Dates given as
 * arguments are sent as UTC text.
 */
#include "timeeffortclient.h"

#include "foundation/datetimeutils.h"
#include "protocol/dispatchresult.h"
#include "protocol/pushevent.h"
#include "protocol/responseevent.h"
#include "timetracking/timeeffortanswerarray.h"
#include "timetracking/timeeffortcreate.h"
#include "timetracking/timeeffortdelete.h"
#include "timetracking/timeeffortgetproperties.h"
#include "timetracking/timeeffortlist.h"
#include "timetracking/timeeffortlistcolumns.h"
#include "timetracking/timeeffortmerge.h"
#include "timetracking/timeeffortmove.h"
#include "timetracking/timeeffortserver.h"
#include "timetracking/timeeffortsetproperties.h"
#include "timetracking/timeeffortsettag.h"
#include "timetracking/timeefforttoggle.h"

namespace AppServer {

namespace {

// The seven pushes in the order of TimeEffortClient::PushMapping; each pushing function has one
// event, id 0.
QList<ClientModule::PushMappingEntry> effortPushes()
{
    // The constructor and pushIds() both read this table. A further push needs a row here and a
    // case in pushEvent(), whose default branch drops ids it does not know.
    return {
        {TimeEffortCreate::staticSignature(), TimeEffortCreate::eventName(TimeEffortCreate::TimeEffortCreated),
         TimeEffortClient::TimeEffortCreatedPush},
        {TimeEffortDelete::staticSignature(), TimeEffortDelete::eventName(TimeEffortDelete::TimeEffortDeleted),
         TimeEffortClient::TimeEffortDeletedPush},
        {TimeEffortToggle::staticSignature(), TimeEffortToggle::eventName(TimeEffortToggle::TimeEffortToggled),
         TimeEffortClient::TimeEffortToggledPush},
        {TimeEffortMerge::staticSignature(), TimeEffortMerge::eventName(TimeEffortMerge::TimeEffortMerged),
         TimeEffortClient::TimeEffortMergedPush},
        {TimeEffortMove::staticSignature(), TimeEffortMove::eventName(TimeEffortMove::TimeEffortMoved),
         TimeEffortClient::TimeEffortMovedPush},
        {TimeEffortSetProperties::staticSignature(),
         TimeEffortSetProperties::eventName(TimeEffortSetProperties::TimeEffortModified),
         TimeEffortClient::TimeEffortModifiedPush},
        {TimeEffortSetTag::staticSignature(), TimeEffortSetTag::eventName(TimeEffortSetTag::TimeEffortTagSet),
         TimeEffortClient::TimeEffortTagSetPush},
    };
}

// The conversion to UTC comes before formatting because the text names no time zone: 14:00 local
// time at UTC+2 is sent as 12:00.
QString effortDateText(const QDateTime& value)
{
    return utcDateTimeToString(value.toUTC());
}

// An invalid value gives an empty text, which response() takes as a failed create or delete when
// it stands for the guid.
QString effortAnswerText(ResponseEvent* event, const char* name)
{
    return event->param(QLatin1String(name)).value.toString();
}

QJsonArray effortAnswerArray(ResponseEvent* event, const char* name)
{
    // A value that cannot be read as a list gives an empty array, so receivers get a list signal
    // without efforts and not an error.
    return TimeEffortAnswerArray::fromList(event->param(QLatin1String(name)).value.toList());
}

// The efforts of a list answer: by column from a server that sends them so, else the objects. A
// column answer that does not hold together gives no efforts, as an answer without a list does.
QJsonArray effortListArray(ResponseEvent* event)
{
    // The presence of this parameter alone decides the form of the answer; "effortObjects" is not
    // looked at once it is there, even if the columns turn out unusable.
    const QVariant columns = event->param(QStringLiteral("effortColumns")).value;
    if (!columns.isValid())
        return effortAnswerArray(event, "effortObjects");
    QJsonArray efforts;
    TimeEffortListColumns::toArray(columns.toMap(), efforts);
    return efforts;
}

// "serverTime" counts seconds since the epoch; anything below one second means it is unknown.
QDateTime effortServerTime(ResponseEvent* event)
{
    // A missing or unreadable value converts to 0 and so falls under the limit below, giving a
    // null time. A value of 90 gives 00:01:30 UTC on the first day of the epoch.
    const qint64 seconds = event->param(QStringLiteral("serverTime")).value.toLongLong();
    return seconds >= 1 ? QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC) : QDateTime();
}

} // namespace

TimeEffortClient::TimeEffortClient(const AuthData& auth, Client* client)
    : ClientModule(auth, client)
{
    // The request slots may be invoked queued, by name, and the answer copy crosses threads.
    qRegisterMetaType<QList<EventData>>("QList<AppServer::EventData>");
    qRegisterMetaType<QSharedPointer<ResponseEvent>>("QSharedPointer<AppServer::ResponseEvent>");
    // Has to be done before the first push arrives, since pushEvent() finds its signal through
    // these entries.
    registerPushMappings(effortPushes());
}

// Static, so the ids can be had without a client instance. They come from the same rows the
// constructor registers, which keeps the two in step.
QStringList TimeEffortClient::pushIds()
{
    return pushIdsOf(TimeEffortServer::staticName(), effortPushes());
}

// The source object is sent even when its guid is empty, while an empty filter is left out
// altogether, so the server sees it as absent and not as an empty text. A call with only a context
// and a start date gives three parameters: "srcObjectGuid", "contextGuid" and "startDate".
QList<EventData> TimeEffortClient::listParams(const QString& srcObjectGuid, const QString& contextGuid,
                                              const QString& creatorGuid, const QDateTime& startDate,
                                              const QDateTime& finishDate, const QStringList& queryProperties,
                                              const QString& commentFilter, const QString& fullTextFilter,
                                              const QStringList& tagFilter)
{
    QList<EventData> params{EventData(QStringLiteral("srcObjectGuid"), srcObjectGuid)};
    const auto addText = [&params](const char* name, const QString& text) {
        if (!text.isEmpty())
            params << EventData(QLatin1String(name), text);
    };
    // Each date is tested by itself, so a range with only one end can be asked for.
    const auto addDate = [&params](const char* name, const QDateTime& date) {
        if (!date.isNull())
            params << EventData(QLatin1String(name), effortDateText(date));
    };
    const auto addList = [&params](const char* name, const QStringList& list) {
        if (!list.isEmpty())
            params << EventData(QLatin1String(name), list);
    };
    addText("contextGuid", contextGuid);
    addText("creatorGuid", creatorGuid);
    addDate("startDate", startDate);
    addDate("finishDate", finishDate);
    addList("queryProperties", queryProperties);
    addText("commentFilter", commentFilter);
    addText("fullTextFilter", fullTextFilter);
    addList("tagFilter", tagFilter);
    return params;
}

// Unlike listParams(), sends all five parameters whatever they hold: an empty context or creator
// guid arrives as an empty text, not as a missing parameter.
QList<EventData> TimeEffortClient::createParams(const QDateTime& begin, const QDateTime& end,
                                                const QString& srcObjGuid, const QString& contextGuid,
                                                const QString& creatorGuid)
{
    return {EventData(QStringLiteral("beginDateTime"), effortDateText(begin)),
            EventData(QStringLiteral("endDateTime"), effortDateText(end)),
            EventData(QStringLiteral("srcObjGuid"), srcObjGuid),
            EventData(QStringLiteral("contextGuid"), contextGuid),
            EventData(QStringLiteral("creatorGuid"), creatorGuid)};
}

// Tag and comment are optional and left out when empty, so a plain toggle carries the source
// object only.
QList<EventData> TimeEffortClient::toggleParams(const QString& srcObjGuid, const QString& tagGuid,
                                                const QString& comment)
{
    QList<EventData> params{EventData(QStringLiteral("srcObjGuid"), srcObjGuid)};
    if (!tagGuid.isEmpty())
        params << EventData(QStringLiteral("tagGuid"), tagGuid);
    if (!comment.isEmpty())
        params << EventData(QStringLiteral("comment"), comment);
    return params;
}

// Both ends are sent each time: to shift only one end, the caller has to pass the other one
// unchanged.
QList<EventData> TimeEffortClient::moveParams(const QString& effortGuid, const QDateTime& begin,
                                              const QDateTime& end)
{
    return {EventData(QStringLiteral("effortGuid"), effortGuid),
            EventData(QStringLiteral("beginDateTime"), effortDateText(begin)),
            EventData(QStringLiteral("endDateTime"), effortDateText(end))};
}

void TimeEffortClient::listTimeEfforts(const QString& srcObjectGuid, const QString& contextGuid,
                                       const QString& creatorGuid, const QDateTime& startDate,
                                       const QDateTime& finishDate, const QStringList& queryProperties,
                                       const QString& commentFilter, const QString& fullTextFilter,
                                       const QStringList& tagFilter)
{
    // The list is not const because the column flag is added to it below; listParams() itself
    // yields only the caller's filters.
    QList<EventData> params = listParams(srcObjectGuid, contextGuid, creatorGuid, startDate, finishDate,
                                         queryProperties, commentFilter, fullTextFilter, tagFilter);
    // The efforts by column: a server that knows no columns ignores the flag and sends objects.
    params << EventData(QStringLiteral("columns"), true);
    // The null pointer stands where other methods pass a place for the request id, so this caller
    // gets none. The answer arrives as sigTimeEffortList.
    sendRequest<TimeEffortServer, TimeEffortList>(ListTimeEfforts, &params, nullptr, DefaultTimeout);
}

void TimeEffortClient::createTimeEffort(const QDateTime& begin, const QDateTime& end, const QString& srcObjGuid,
                                        const QString& contextGuid, const QString& creatorGuid)
{
    const QList<EventData> params = createParams(begin, end, srcObjGuid, contextGuid, creatorGuid);
    // Ends in sigTimeEffortCreated, or in sigErrorBlockingEfforts when the server refuses the
    // create and names the efforts in its way.
    sendRequest<TimeEffortServer, TimeEffortCreate>(CreateTimeEffort, &params, nullptr, DefaultTimeout);
}

void TimeEffortClient::deleteTimeEffort(const QString& guid, const QString& srcObjGuid)
{
    const QList<EventData> params{EventData(QStringLiteral("guid"), guid),
                                  EventData(QStringLiteral("srcObjGuid"), srcObjGuid)};
    sendRequest<TimeEffortServer, TimeEffortDelete>(DeleteTimeEffort, &params, nullptr, DefaultTimeout);
}

QString TimeEffortClient::getTimeEffortProperties(const QStringList& guids, const QStringList& properties)
{
    const QList<EventData> params = makeGetPropertiesEventData(guids, properties);
    // The id is returned to the caller, as in setTimeEffortProperties(); the remaining request
    // methods pass a null pointer instead and return nothing.
    QString requestId;
    sendRequest<TimeEffortServer, TimeEffortGetProperties>(GetTimeEffortProperties, &params, &requestId,
                                                           DefaultTimeout);
    return requestId;
}

QString TimeEffortClient::setTimeEffortProperties(const QString& guid, const QList<EventData>& properties)
{
    // The changed properties are packed together with the guid by the base class. The answer is
    // handed on as a whole event, not as single values, see response().
    const QList<EventData> params = makeSetPropertiesEventData(guid, properties);
    QString requestId;
    sendRequest<TimeEffortServer, TimeEffortSetProperties>(SetTimeEffortProperties, &params, &requestId,
                                                           DefaultTimeout);
    return requestId;
}

void TimeEffortClient::toggleTimeEffort(const QString& srcObjGuid, const QString& tagGuid, const QString& comment)
{
    const QList<EventData> params = toggleParams(srcObjGuid, tagGuid, comment);
    sendRequest<TimeEffortServer, TimeEffortToggle>(ToggleTimeEffort, &params, nullptr, DefaultTimeout);
}

void TimeEffortClient::mergeTimeEfforts(const QString& srcObjGuid, const QString& leftEventGuid,
                                        const QString& rightEventGuid)
{
    const QList<EventData> params{EventData(QStringLiteral("srcObjGuid"), srcObjGuid),
                                  EventData(QStringLiteral("leftEventGuid"), leftEventGuid),
                                  EventData(QStringLiteral("rightEventGuid"), rightEventGuid)};
    // The answering signal carries the source object only, so receivers do not learn from it which
    // of the two guids is left.
    sendRequest<TimeEffortServer, TimeEffortMerge>(MergeTimeEfforts, &params, nullptr, DefaultTimeout);
}

void TimeEffortClient::moveTimeEffort(const QString& effortGuid, const QDateTime& begin, const QDateTime& end)
{
    const QList<EventData> params = moveParams(effortGuid, begin, end);
    // Shares the error path of createTimeEffort(): a refusal that lists blocking efforts comes
    // back through responseError().
    sendRequest<TimeEffortServer, TimeEffortMove>(MoveTimeEffort, &params, nullptr, DefaultTimeout);
}

void TimeEffortClient::setTimeEffortTag(const QString& effortGuid, const QString& tagName)
{
    // The tag goes by name here, whereas toggleTimeEffort() takes a tag guid; the two are not
    // interchangeable.
    const QList<EventData> params{EventData(QStringLiteral("effortGuid"), effortGuid),
                                  EventData(QStringLiteral("tagName"), tagName)};
    sendRequest<TimeEffortServer, TimeEffortSetTag>(SetTimeEffortTag, &params, nullptr, DefaultTimeout);
}

// functionId is the id the request method gave to sendRequest(), so a new request needs its own
// case here or its answer is dropped without a signal.
void TimeEffortClient::response(ResponseEvent* event, int functionId)
{
    switch (functionId) {
    case CreateTimeEffort: {
        const QString guid = effortAnswerText(event, "guid");
        // Success is read from the guid: an answer without one still emits the signal, with false
        // and an empty text, so a waiting receiver is told either way.
        Q_EMIT sigTimeEffortCreated(!guid.isEmpty(), guid);
        break;
    }
    case DeleteTimeEffort: {
        const QString guid = effortAnswerText(event, "guid");
        Q_EMIT sigTimeEffortDeleted(!guid.isEmpty(), guid, effortAnswerText(event, "srcObjGuid"));
        break;
    }
    case GetTimeEffortProperties:
        Q_EMIT sigGetTimeEffortProperties(getPropertyObjectsFromResponse(event));
        break;
    case ListTimeEfforts:
        // Either part can be empty by itself: unusable columns give an empty array, and an unknown
        // server time gives a null date-time that receivers must check for.
        Q_EMIT sigTimeEffortList(effortListArray(event), effortServerTime(event));
        break;
    case ToggleTimeEffort:
        Q_EMIT sigTimeEffortToggled(effortAnswerText(event, "guid"), effortAnswerText(event, "srcObjGuid"));
        break;
    case MergeTimeEfforts:
        Q_EMIT sigTimeEffortMerged(effortAnswerText(event, "srcObjGuid"));
        break;
    case MoveTimeEffort:
        Q_EMIT sigTimeEffortMoved(effortAnswerText(event, "guid"));
        break;
    case SetTimeEffortProperties: {
        // The answer belongs to the connection; receivers in other threads get a copy that no
        // thread owns, so whoever drops it last may delete it.
        QSharedPointer<ResponseEvent> copy = QSharedPointer<ResponseEvent>::create();
        *copy = *event;
        // An object can be moved only from the thread it lives in, which is this one because the
        // copy was just created here. It therefore has to happen before the signal hands the copy
        // to other threads.
        copy->moveToThread(nullptr);
        Q_EMIT sigSetTimeEffortProperties(copy);
        break;
    }
    case SetTimeEffortTag:
        Q_EMIT sigTimeEffortTagSet(effortAnswerText(event, "guid"));
        break;
    default:
        break;
    }
}

// Returns true only after the error has been turned into a signal. Other functions, other codes
// and a missing event give false and emit nothing here.
bool TimeEffortClient::responseError(DispatchResult* result, ResponseEvent* event, int functionId)
{
    // Only a refused create or move names the efforts in its way.
    if ((functionId != CreateTimeEffort && functionId != MoveTimeEffort)
        || result->responseCode != DispatchResult::ExecError || !event)
        return false;
    // The test is for presence, not content: a list that is there but empty still emits the
    // signal, with an empty array.
    const QVariant blocking = event->param(QStringLiteral("blockingEfforts")).value;
    if (!blocking.isValid())
        return false;
    Q_EMIT sigErrorBlockingEfforts(QJsonArray::fromVariantList(blocking.toList()));
    return true;
}

// The texts are read by name from the push, and a value that is not there reaches the signal as an
// empty text.
void TimeEffortClient::pushEvent(PushEvent* event, QString pushId)
{
    const auto text = [event](const char* name) { return event->param(QLatin1String(name)).value.toString(); };
    switch (resolvePushMapping(pushId)) {
    // Pushes for created, deleted and toggled efforts carry the effort's own guid besides its
    // source object and the requesting user.
    case TimeEffortCreatedPush:
        Q_EMIT sigPushTimeEffortCreated(text("guid"), text("srcObjGuid"), text("requestUserGuid"));
        break;
    case TimeEffortDeletedPush:
        Q_EMIT sigPushTimeEffortDeleted(text("guid"), text("srcObjGuid"), text("requestUserGuid"));
        break;
    case TimeEffortToggledPush:
        Q_EMIT sigPushTimeEffortToggled(text("guid"), text("srcObjGuid"), text("requestUserGuid"));
        break;
    // From here on the signals name only the source object and the user, so a receiver cannot tell
    // which effort changed and has to treat the object's efforts as a whole as out of date.
    case TimeEffortMergedPush:
        Q_EMIT sigPushTimeEffortMerged(text("srcObjGuid"), text("requestUserGuid"));
        break;
    case TimeEffortMovedPush:
        Q_EMIT sigPushTimeEffortMoved(text("srcObjGuid"), text("requestUserGuid"));
        break;
    case TimeEffortModifiedPush:
        Q_EMIT sigPushTimeEffortModified(text("srcObjGuid"), text("requestUserGuid"));
        break;
    case TimeEffortTagSetPush:
        Q_EMIT sigPushTimeEffortTagSet(text("srcObjGuid"), text("requestUserGuid"));
        break;
    default:
        break;
    }
}

} // namespace AppServer
