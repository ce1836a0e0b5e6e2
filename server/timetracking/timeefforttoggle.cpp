/*
 * Turns a toggle request into a stop, a resume or a new start of an effort for the requesting
 * user. onDoStuff checks the request, then in one transaction stops whatever the user has running;
 * if one of those efforts matches the requested key, it is the answer and nothing is started.
 * Otherwise the effort that ended last is reopened if resumable accepts it, and failing that
 * startNew creates one. The steps share one Request and report failure by throwing a ResponseCode,
 * so neither the commit nor the sending of the queued pushes is reached.
 */
#include "timeefforttoggle.h"

#include "access/accessvalidator.h"
#include "db/orvosqlquery.h"
#include "db/sqltransaction.h"
#include "links/linkserver.h"
#include "protocol/pushfactory.h"
#include "protocol/pushprotocol.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "schema/sqlutil.h"
#include "session/session.h"
#include "timetracking/timeeffortserversharedfunctionality.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>

namespace AppServer {

using ToggleEffortStore = TimeEffortServer::SharedFunctionality;

struct TimeEffortToggle::Request
{
    QString source;
    // Empty: no tag.
    QString tag;
    QString comment;
    QString user;
    // The instant of the whole request, whole seconds.
    QDateTime now;
};

QString TimeEffortToggle::staticSignature()
{
    return QStringLiteral("TimeEffortToggle");
}

QString TimeEffortToggle::signature() const
{
    return staticSignature();
}

QString TimeEffortToggle::eventName(int eventId)
{
    return eventId == TimeEffortToggled ? QStringLiteral("TimeEffortToggled") : QString();
}

// Existence and type are tested before access, so a missing or deleted object answers
// ParameterError and AccessDenied is left for live ones. Read access is enough for both source and
// tag.
void TimeEffortToggle::checkRequest(RequestEvent* request, const Request& toggle)
{
    Session* session = request->session();
    Utility::SqlUtil util(databaseOf(session));
    // An effort is never the source of another effort.
    if (toggle.source.isEmpty() || !util.isLiveEntity(toggle.source)
        || DbEntityCache::instance()->entityTypeIdFromGuid(toggle.source, databaseOf(session))
               == TimeEffortServer::TimeEffortEntityType)
        throw DispatchResult::ParameterError;
    if (!toggle.tag.isEmpty() && !util.isLiveEntity(toggle.tag, EntityTypeIds::Tag))
        throw DispatchResult::ParameterError;
    AccessValidator* access = AccessValidator::instance();
    if (!access->hasContextAccess(session, toggle.source, AccessTypeIds::ReadContext)
        || (!toggle.tag.isEmpty() && !access->hasContextAccess(session, toggle.tag, AccessTypeIds::ReadContext)))
        throw DispatchResult::AccessDenied;
}

QList<TimeEffortToggle::Stopped> TimeEffortToggle::stopRunning(Session* session, const Request& toggle)
{
    Database* db = databaseOf(session);
    // The guids are collected and the query is closed before the loop below writes finish dates,
    // the very data the statement selects by.
    QStringList running;
    {
        OrvoSqlQuery query(db);
        // Running means having no finish date row at all. The order by entity id also settles
        // which effort becomes the answer when several match the key.
        query.prepare(QStringLiteral(
            "SELECT ed.guid FROM entity_data ed WHERE ed.entity_type = ? AND ed.deleted = 0"
            " AND ed.creator = (SELECT entity_id FROM entity_data WHERE guid = ?)"
            " AND NOT EXISTS (SELECT 1 FROM field_finishdate_data ffd WHERE ffd.entity_id = ed.entity_id)"
            " ORDER BY ed.entity_id"));
        query.addBindValue(DbEntityCache::instance()->dbIdFromEntityType(TimeEffortServer::TimeEffortEntityType, db));
        query.addBindValue(toggle.user);
        if (!query.exec())
            throw DispatchResult::ExecError;
        while (query.next())
            running << query.value(0).toString();
    }
    QList<Stopped> stopped;
    ToggleEffortStore efforts(session);
    for (const QString& guid : qAsConst(running)) {
        PropertyAccess effort(session, TimeEffortServer::TimeEffortBundle, guid, PropertyAccess::Local);
        // An effort started a second ahead (see firstFreeSecond) and stopped within that second
        // ends where it starts, never before.
        const QDateTime start = effort.readValue(PropertyIds::StartDate).toDateTime();
        // With now at 10:00:00, a start of 09:30:00 gives an end of 10:00:00 and a start of
        // 10:00:01 gives 10:00:01; an invalid start leaves now.
        const QDateTime finish = start.isValid() ? qMax(toggle.now, start.toUTC()) : toggle.now;
        if (!effort.writeValue(PropertyIds::FinishDate, finish))
            throw DispatchResult::ExecError;
        writeAnnotation(session, guid, toggle.comment);
        stopped.append({guid, efforts.determineSourceObject(guid)});
    }
    return stopped;
}

// Decides whether a stopped effort is the one the request meant. It lists the objects linked to
// the effort and looks for the tag or, without one, the source object among them.
bool TimeEffortToggle::hasKey(Session* session, const QString& effortGuid, const Request& toggle)
{
    LinkServer::SharedFunctionality links(session);
    LinkServer::SharedFunctionality::EnumerateLinksParameters parameters;
    parameters.linkType = TimeEffortServer::RefByEffortLinkType;
    parameters.srcGuid = effortGuid;
    parameters.offsetCount = 0;
    // Without a tag the source object is the key, whatever tag the effort carries; with one,
    // only that tag in the context of the source object is.
    if (!toggle.tag.isEmpty())
        parameters.filterContextGuid = toggle.source;
    const QString key = toggle.tag.isEmpty() ? toggle.source : toggle.tag;
    return LinkServer::SharedFunctionality::linkedGuidsFromEnumerateResult(links.enumerateLinks(parameters))
        .contains(key);
}

// Gives the guid of the effort to reopen, or an empty text, upon which onDoStuff starts a new one.
// When the candidate fails a test, no earlier effort is tried, so an effort for something else
// that ended later rules out a resume.
QString TimeEffortToggle::resumable(Session* session, const Request& toggle)
{
    ToggleEffortStore efforts(session);
    ToggleEffortStore::EnumerateEffortParameters parameters;
    parameters.creatorGuid = toggle.user;
    parameters.rangeBegin = toggle.now.addSecs(-ResumeWindowSeconds);
    parameters.rangeEnd = toggle.now;
    parameters.queryProperties = QStringList{QStringLiteral("startDate"), QStringLiteral("finishDate")};
    const QJsonObject listed = efforts.enumerateEfforts(parameters);
    // Only the effort that ended last is a candidate; of equal ends the first listed.
    QJsonObject candidate;
    QDateTime latest;
    for (const QJsonValue& value : listed.value(QStringLiteral("effortObjects")).toArray()) {
        const QJsonObject effort = value.toObject();
        const QDateTime finish = ToggleEffortStore::fromDateText(effort.value(QStringLiteral("finishDate")).toString());
        if (!finish.isValid())
            continue;
        // The strict comparison keeps the first of equal ends: for 10:00:05, 10:00:09 and 10:00:09
        // the second entry wins.
        if (candidate.isEmpty() || finish > latest) {
            candidate = effort;
            latest = finish;
        }
    }
    if (candidate.isEmpty()
        || candidate.value(QStringLiteral("context")).toObject().value(QStringLiteral("guid")).toString()
               != toggle.source)
        return QString();
    // The listing gives a tag by name, so the requested tag's guid is turned into its name.
    // Without a requested tag the name is empty and matches only an untagged effort, which is
    // stricter than hasKey: an effort tagged "Travel" can be stopped by a request without a tag
    // but not resumed by it.
    const QString tagName = toggle.tag.isEmpty()
        ? QString()
        : PropertyAccess(session, BundleIds::Tag, toggle.tag, PropertyAccess::Local)
              .readValue(PropertyIds::Name)
              .toString();
    if (candidate.value(QStringLiteral("tag")).toString() != tagName)
        return QString();
    const QString guid = candidate.value(QStringLiteral("guid")).toString();
    // A comment closed the effort on purpose; it stays closed.
    if (!PropertyAccess(session, TimeEffortServer::TimeEffortBundle, guid, PropertyAccess::Local)
             .readValue(PropertyIds::Annotation)
             .toString()
             .isEmpty())
        return QString();
    const QDateTime start = ToggleEffortStore::fromDateText(candidate.value(QStringLiteral("startDate")).toString());
    if (!start.isValid())
        return QString();
    // Running on means taking [start, now]: only when nothing else of the user lies there.
    const ToggleEffortStore::SpanDecision span = efforts.clearSpan(toggle.user, guid, start, start, QDateTime());
    // A begin moved by clearSpan would mean that the effort cannot keep its start, so only an
    // unchanged one is accepted.
    return span.clear && span.begin == start ? guid : QString();
}

// Asks clearSpan for room from now on and, when blocked, moves to one second past the latest
// blocking end. Example: now is 10:00:00 and the blocking efforts end at 10:00:03 and 10:00:01, so
// the next try is 10:00:04. The loop makes at most MaxStartSkips + 1 tries.
QDateTime TimeEffortToggle::firstFreeSecond(Session* session, const Request& toggle)
{
    ToggleEffortStore efforts(session);
    QDateTime begin = toggle.now;
    for (int skip = 0; skip <= MaxStartSkips; ++skip) {
        const ToggleEffortStore::SpanDecision span
            = efforts.clearSpan(toggle.user, QString(), begin, begin, QDateTime());
        if (span.clear)
            return span.begin;
        if (span.failed)
            break;
        // Efforts stored ahead of now: the new one starts a second after the last of them ends.
        QDateTime next = begin;
        for (const QString& blocking : qAsConst(span.blocking)) {
            const QDateTime finish
                = PropertyAccess(session, TimeEffortServer::TimeEffortBundle, blocking, PropertyAccess::Local)
                      .readValue(PropertyIds::FinishDate)
                      .toDateTime();
            if (!finish.isValid())
                throw DispatchResult::ExecError;
            next = qMax(next, finish.toUTC().addSecs(1));
        }
        // Nothing moved, so another try would ask the same question again. This covers an empty
        // blocking list too.
        if (next == begin)
            break;
        begin = next;
    }
    qDebug().noquote() << Q_FUNC_INFO << "no free second for a new effort of" << toggle.user;
    throw DispatchResult::ExecError;
}

// The start is settled before the entity exists, so the new effort cannot stand in its own way. A
// failure at a later step throws, and the transaction in onDoStuff is then not committed.
QString TimeEffortToggle::startNew(Session* session, const Request& toggle)
{
    const QDateTime start = firstFreeSecond(session, toggle);
    const QString guid = Utility::SqlUtil(session).createEntity(session, TimeEffortServer::TimeEffortEntityType);
    if (guid.isEmpty())
        throw DispatchResult::ExecError;
    if (!PropertyAccess(session, TimeEffortServer::TimeEffortBundle, guid, PropertyAccess::Local)
             .writeValue(PropertyIds::StartDate, start))
        throw DispatchResult::ExecError;
    writeAnnotation(session, guid, toggle.comment);
    LinkServer::SharedFunctionality links(session);
    // An effort without its source link (or with a tag link refused) is never stored.
    if (links.addLinks(TimeEffortServer::EffortLinkType, toggle.source, {guid}).second != QStringList{guid})
        throw DispatchResult::ExecError;
    // The tag link carries the source object as its context, which is what hasKey filters by when
    // a tag is requested.
    if (!toggle.tag.isEmpty()
        && links.addLinks(TimeEffortServer::EffortLinkType, toggle.tag, {guid}, toggle.source).second
               != QStringList{guid})
        throw DispatchResult::ExecError;
    return guid;
}

void TimeEffortToggle::writeAnnotation(Session* session, const QString& effortGuid, const QString& comment)
{
    // An empty comment leaves an existing annotation as it is rather than clearing it.
    if (comment.isEmpty())
        return;
    if (!PropertyAccess(session, TimeEffortServer::TimeEffortBundle, effortGuid, PropertyAccess::Local)
             .writeValue(PropertyIds::Annotation, comment))
        throw DispatchResult::ExecError;
}

void TimeEffortToggle::queueToggled(RequestEvent* request, const QString& guid, const QString& source)
{
    const QString requester = AccessValidator::requestUserGuid(request);
    queuePush(PushFactory::build(eventName(TimeEffortToggled), request,
                                 {EventData(QStringLiteral("guid"), guid),
                                  EventData(QStringLiteral("requestUserGuid"), requester),
                                  EventData(QStringLiteral("srcObjGuid"), source)}),
              PushToSubscribers);
}

void TimeEffortToggle::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        Request toggle;
        toggle.source = getStringParameter(QStringLiteral("srcObjGuid"), request, result);
        if (toggle.source.isNull())
            throw DispatchResult::ParameterError;
        if (request->params().contains(QStringLiteral("tagGuid")))
            toggle.tag = request->param(QStringLiteral("tagGuid")).value.toString();
        if (request->params().contains(QStringLiteral("comment")))
            toggle.comment = request->param(QStringLiteral("comment")).value.toString();
        Session* session = event->session();
        Database* db = databaseOf(session);
        if (!db)
            throw DispatchResult::ExecError;
        // The user comes from the session, not from a parameter, so a request toggles the efforts
        // of its own user only.
        toggle.user = session->userGuid();
        checkRequest(request, toggle);

        QString answerGuid;
        PushBatch pushes(this);
        {
            SqlTransaction transaction(db);
            if (!transaction.isActive())
                throw DispatchResult::ExecError;
            // Taken once, so that the end of the stopped effort, the resume window and the start
            // of the new one are measured from the same second.
            toggle.now = ToggleEffortStore::nowSecond();
            // The loop runs on after a match, because every stopped effort needs its push; only
            // the key test is skipped.
            for (const Stopped& stopped : stopRunning(session, toggle)) {
                queueToggled(request, stopped.guid, stopped.source);
                if (answerGuid.isEmpty() && hasKey(session, stopped.guid, toggle))
                    answerGuid = stopped.guid;
            }
            // A stopped effort of the requested key ends the request: toggling it means "stop".
            if (answerGuid.isEmpty()) {
                answerGuid = resumable(session, toggle);
                if (!answerGuid.isEmpty()) {
                    // An invalid date takes the finish back, so that the effort counts as running
                    // again.
                    if (!PropertyAccess(session, TimeEffortServer::TimeEffortBundle, answerGuid,
                                        PropertyAccess::Local)
                             .writeValue(PropertyIds::FinishDate, QDateTime()))
                        throw DispatchResult::ExecError;
                    writeAnnotation(session, answerGuid, toggle.comment);
                } else {
                    answerGuid = startNew(session, toggle);
                }
                // Reached for a resume or a new start only. A switch from one running effort to
                // another thus queues two pushes, first the stopped effort with its own source,
                // then the running one with the requested source.
                Utility::SqlUtil(session).touchEntity(toggle.source, toggle.user, false);
                queueToggled(request, answerGuid, toggle.source);
            }
            if (!transaction.commit())
                throw DispatchResult::ExecError;
        }
        pushes.send();
        result->createData(QStringLiteral("guid")).setValue(answerGuid);
        result->createData(QStringLiteral("srcObjGuid")).setValue(toggle.source);
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
