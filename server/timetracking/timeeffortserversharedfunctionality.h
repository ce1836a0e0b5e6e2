#pragma once

#include "db/querycache.h"
#include "links/linkserver.h"
#include "timetracking/timeeffortserver.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <memory>

namespace AppServer {

class Database;
class EntityBatch;
class DispatchResult;
class Session;

// What every function of "TimeEffortServer" shares: the effort query, the overlap rule, the
// answer that names the efforts in the way, the source object of an effort and its hard delete.
//
// Dates: efforts store their bounds as UTC text "yyyy-MM-dd hh:mm:ss", and SQL compares them as
// text; every QDateTime here is read and written as UTC at whole seconds. "Now" is always
// ServerClock::nowUtc(), cut to the second.
//
// The overlap rule: two efforts of one owner collide when each begins at or before the end of
// the other, both bounds closed to the second, a running effort ending now. Efforts that only
// touch within one minute are separated by moving a bound one second (adjustTimes); clearSpan
// applies the whole rule and is the one place that decides the span an effort may take.
//
// Transactions: only deleteEffort opens a scope of its own (a savepoint, so it nests in the
// caller's transaction); everything else runs in whatever transaction the caller holds. Callers
// that check and then write (create, move, toggle, merge) hold one transaction around both, so
// no other session stores a colliding effort in between.
//
// Made per request on the session's thread; the session is not owned and must outlive it, and
// it must be destroyed before the session's database: its prepared statements hold
// Database::m_mutex until then. Keeps nothing between requests. Not copyable.
class TimeEffortServer::SharedFunctionality
{
public:
    // The effort query's arguments; every field starts empty or null.
    struct EnumerateEffortParameters
    {
        // The object whose efforts are listed, with the efforts of its child tasks (for a task or
        // a project) and child projects (for a project), all the way down; empty: every effort.
        QString srcObjectGuid;
        // Only efforts linked in the context of this entity; empty: no restriction.
        QString contextGuid;
        // Only efforts of this owner; empty: any owner, and each object gets a "creator".
        QString creatorGuid;
        // Both set: efforts whose closed span meets [rangeBegin, rangeEnd] (the overlap rule).
        // Only rangeBegin: efforts starting at or after it. Only rangeEnd: efforts ending (a
        // running one: now) at or before it.
        QDateTime rangeBegin;
        QDateTime rangeEnd;
        // Names of "timeEffort" bundle properties read into each object ("startDate",
        // "finishDate", ...); unknown names are ignored.
        QStringList queryProperties;
        // Word prefixes in the efforts' annotations. Kept efforts join the result of the two
        // filters below (a union).
        QString commentFilter;
        // Word prefixes in the names or explanations of the source objects.
        QString fullTextFilter;
        // Tag names that the source object must all carry (with fullTextFilter: both must hold).
        QStringList tagFilter;
    };

    // The outcome of clearSpan. Exactly one of three: clear (the span to store is begin..end),
    // blocked (blocking names the efforts in the way, in the overlap query's order), or failed
    // (a statement failed or the requested span was unusable; neither clear nor any blocker).
    struct SpanDecision
    {
        bool clear = false;
        bool failed = false;
        // The span to store when clear: the requested one, possibly with a bound moved by
        // adjustTimes. end is null for a running effort.
        QDateTime begin;
        QDateTime end;
        // When blocked: the guids of the colliding efforts (never the effort itself), for
        // setBlockingEffortsResult.
        QStringList blocking;

        bool isBlocked() const { return !clear && !failed; }
    };

    // clearSpan gives up with the last pass's efforts as blockers after this many passes. Every
    // pass moves a bound at least one second inward, so only a span crowded with efforts of a
    // few seconds each gets near it.
    static constexpr int MaxSpanPasses = 1000;

    explicit SharedFunctionality(Session* session);
    ~SharedFunctionality();

    Session* session() const { return m_session; }
    // The session's database; null without a session.
    Database* db() const;

    // {"success": true, "effortObjects": [...]} or {"success": false} alone when the link store,
    // the owner or the tag statement failed. Each effort object holds "guid"; "creator"
    // {"guid", "entityType"} when creatorGuid was empty; "context" {"guid", "entityType"} of its
    // source object (the link of context 0), or {} without a live one; the requested
    // properties that have a value (a running effort has no "finishDate"); "tag", the name of
    // its context link's entity, when contextGuid was empty and that name is not empty.
    // Deleted efforts are never listed. Order: object by object (the source object, then its
    // children depth first), each object's efforts by guid (case-insensitive); a comment filter
    // keeps its matches in the order SQLite returns them, a source filter lists by passing source
    // object with the comment's matches last. Text filters take only the words of the text, each as a
    // quoted prefix term, so nothing typed acts as full-text syntax; a filter without a word
    // matches nothing.
    QJsonObject enumerateEfforts(const EnumerateEffortParameters& parameters);
    // The same efforts as enumerateEfforts, each object as the map that the list answer carries
    // (nested objects as maps), without passing through JSON: long lists are answered so. False,
    // with objects untouched, where enumerateEfforts fails.
    bool listEfforts(const EnumerateEffortParameters& parameters, QVariantList& objects);

    // Of efforts (effort objects as enumerateEfforts lists them, with "guid", "context" and, when
    // listed for any owner, "creator"), those that requester may see, in their order: its own,
    // and those whose source object it may read (read_context through the context filter).
    // ownerGuid: the owner of every listed effort when the list was made for one, else empty and
    // each object's "creator" tells. An effort without a live source is seen by its owner only.
    QJsonArray readableEfforts(const QString& requester, const QJsonArray& efforts, const QString& ownerGuid);
    // The same for effort objects as listEfforts gives them.
    QVariantList readableEfforts(const QString& requester, const QVariantList& efforts, const QString& ownerGuid);

    // The hard delete of an effort: its links (both ways), dates, annotation (the full-text row
    // goes with it) and entity row, all or nothing, in a savepoint of its own (inside the
    // caller's transaction, or as a transaction of its own). False, with nothing deleted, for a
    // guid that is no effort's, an unknown guid, or any failing statement.
    bool deleteEffort(const QString& guid);

    // The guid of the effort's live source object (the effort link of context 0); a null text
    // when there is none, it is deleted, or the link store fails.
    QString determineSourceObject(const QString& effortGuid);

    // The "blockingEfforts" entries of a collision: ownGuid's first occurrence removed; then
    // {"guid"} for each effort without a source object, in order; then, grouped by source object
    // in ascending guid order and capped at MaxBlockingSources of them, {"guid", "srcObj":
    // {"guid", "type"}} per effort, the most recently listed effort of a source first. When the
    // source statement fails, only the entries without a source object.
    QJsonArray resolveBlockingEfforts(const QString& ownGuid, const QStringList& effortGuids);
    static constexpr int MaxBlockingSources = 100;

    // Adds the data item "blockingEfforts" (resolveBlockingEfforts as a list of maps) to result.
    void setBlockingEffortsResult(const QString& ownGuid, const QStringList& effortGuids, DispatchResult* result);

    // Separates a span [begin, end] from neighbours in efforts (effort objects with "guid",
    // "startDate" and "finishDate") that it only touches within one minute. Skipping ownGuid,
    // for each neighbour: one starting after reference whose start lies in end's minute sets
    // the adjusted end one second before that start; any other whose finish lies in begin's
    // minute sets the adjusted begin one second after that finish (a running neighbour never
    // moves a bound). The minutes are those of the requested bounds; of several neighbours the
    // last one listed wins. True when a bound moved. The adjusted span may end up empty or
    // inverted; clearSpan refuses such a span.
    static bool adjustTimes(const QString& ownGuid, const QDateTime& reference, const QDateTime& begin,
                            const QDateTime& end, QDateTime& adjustedBegin, QDateTime& adjustedEnd,
                            const QJsonArray& efforts);

    // The one overlap rule that decides the span an effort of ownerGuid may take; create, move,
    // the toggle's start and resume, and merge all call it.
    //
    // ownGuid: the effort being stored (null for a new one), never its own obstacle. reference:
    // what adjustTimes compares neighbours' starts with (the requested begin for a new effort,
    // the stored start for a moved one); null means begin. end null: the effort runs, and its
    // span is checked without an end (it grows into anything of the owner that begins later,
    // also a second ahead of now); its end is never adjusted.
    //
    // Each pass runs the overlap query over the closed span [begin, end]; no other effort
    // there: clear with this span. Else adjustTimes separates same-minute touches and the
    // moved span is examined again; a collision that adjustTimes cannot move, or a span it
    // leaves empty (end not after begin) or inverted, is blocked by that pass's efforts. A
    // finished span must end after its begin, else the decision is failed.
    //
    // Callers: create passes a null ownGuid; move its effort and stored start; the toggle's
    // start a null end; a resume the candidate, its start and a null end, and resumes only when
    // the decision is clear with the begin unchanged; merge removes the absorbed effort first
    // (in the same transaction) and passes the kept one with the merged span.
    //
    // Runs inside the caller's transaction and writes nothing; the caller stores the decided
    // span in the same transaction.
    SpanDecision clearSpan(const QString& ownerGuid, const QString& ownGuid, const QDateTime& reference,
                           const QDateTime& begin, const QDateTime& end);

    // clearSpan for a request that stores the span: when blocked, "blockingEfforts" goes into
    // result (ownGuid left out of it). The caller fails the request unless the decision is clear.
    SpanDecision clearSpanFor(DispatchResult* result, const QString& ownerGuid, const QString& ownGuid,
                              const QDateTime& reference, const QDateTime& begin, const QDateTime& end);

    // The checks a span that a client asks for passes before the overlap rule (create and move):
    // a readable begin, an end that is readable unless mayRun lets it be null, an end after the
    // begin, and a begin before now, whose refusal reads futureMessage. Returns the message of
    // the first failing check, or an empty text; a passing end later than now is cut to now.
    static QString checkRequestedSpan(const QDateTime& begin, QDateTime& end, bool mayRun,
                                      const QString& futureMessage);

    // ServerClock::nowUtc() cut to the second, as efforts store it.
    static QDateTime nowSecond();

    // The date text of a time ("yyyy-MM-dd hh:mm:ss", UTC); empty for a null or invalid one.
    static QString dateText(const QDateTime& time);
    // A date text read as UTC; null for an empty text, invalid but not null for a text of
    // another form (so it never passes for a running effort's missing end).
    static QDateTime fromDateText(const QString& text);

private:
    Q_DISABLE_COPY(SharedFunctionality)

    struct Collection;

    // The listed efforts' guids and, in the same order, their entity ids; the details of those
    // that the statement listing them read go into collection.
    bool collect(const EnumerateEffortParameters& parameters, QStringList& efforts, QVector<qint32>& ids,
                 Collection& collection);
    // The efforts linked from srcGuid (from any object when empty) that pass the owner and
    // context restrictions (no range bound is set), appended in guid order unless listed already.
    bool collectFrom(const QString& srcGuid, const EnumerateEffortParameters& parameters, QStringList& efforts,
                     QSet<QString>& listed);
    // The efforts of any source object that pass the owner, context and range restrictions
    // (a range bound is set), in guid order, found from the date indexes.
    bool collectInRange(const EnumerateEffortParameters& parameters, QStringList& efforts);
    // The efforts linked from objects (entity ids) that pass the owner, context and range
    // restrictions: object by object in the given order, each object's by guid, each effort
    // once where first met, with their details into collection. One statement for all objects.
    bool collectFromObjects(const QVector<qint32>& objects, const EnumerateEffortParameters& parameters,
                            QStringList& efforts, QVector<qint32>& ids, Collection& collection);
    // The range restriction of parameters as conditions (each beginning with AND) on the column
    // "effort" of EffortsOfObjectsSql, and their values.
    static void appendRangeCondition(const EnumerateEffortParameters& parameters, QString& sql, QVariantList& values);
    // The details of the efforts of ids that collect did not read, with one statement.
    bool readDetails(const QVector<qint32>& ids, Collection& collection);
    // The source object, owner (when listed for any owner) and tag (when listed for any context)
    // of each effort, in the order of efforts, from their details; the guids and types of the
    // sources and owners with one statement.
    bool resolveReferences(const QStringList& efforts, const EnumerateEffortParameters& parameters,
                           Collection& collection);
    QStringList commentMatches(const QStringList& efforts, const QString& commentFilter);
    QStringList passingSources(const QStringList& sources, const EnumerateEffortParameters& parameters);
    QVariantList effortObjects(const QStringList& efforts, const EnumerateEffortParameters& parameters,
                               const Collection& collection);
    // For each effort (its owner's and its source object's guid, the source empty without one)
    // whether requester may see it, as readableEfforts decides.
    QVector<bool> readableMask(const QString& requester, const QStringList& owners, const QStringList& sources);
    // The overlap query's efforts over [begin, end], ownGuid left out; false when it failed.
    bool overlapping(const QString& ownerGuid, const QString& ownGuid, const QDateTime& begin,
                     const QDateTime& end, QJsonArray& efforts);

    Session* m_session = nullptr;
    QueryCache m_queryCache;
    std::unique_ptr<LinkServer::SharedFunctionality> m_links;
};

} // namespace AppServer
