#pragma once

#include "db/sqlqueryfilter.h"
#include "protocol/dispatchresult.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>

namespace AppServer {

class PropertyAccess;
class ProtocolEvent;
class PushProtocol;
class RequestEvent;
class Session;

// One operation of a server module, such as "TaskList". A module creates one object per
// function and session, becomes its parent and files it under signature(). For every request
// naming it the module clears the error state and calls onDoStuff; the function answers
// exactly once with sigDone, synchronously or later, with a DispatchResult it created for the
// event. Lives in its session's thread only.
//
// Pushes follow commits: a push raised while a request is handled is queued (queuePush) and
// leaves through sigPush only once the request's writes are committed; a request whose
// transaction rolls back sends none. The generic property functions below do this
// themselves; a domain function that writes on its own opens a PushBatch around its
// transaction and calls send() after a successful commit.
class ServerFunction : public QObject
{
    Q_OBJECT

public:
    // Called with the request and one written object; raises the object's push, if any.
    using PushFunc = std::function<void(RequestEvent*, const QJsonObject&)>;
    // Extra permission test for one object; false refuses it.
    using VerifyAccessFunc = std::function<bool(RequestEvent*, const QJsonObject&)>;
    // Second chance for a refused object: OK allows it after all.
    using FallbackAccessFunc = std::function<DispatchResult::ResponseCode(RequestEvent*, const QJsonObject&)>;
    // Side effects of one object's change: called once the object passed every check, inside
    // the request's transaction and before its values are written, so it still reads the old
    // values. It may write rows of its own and queue pushes; raising a DispatchResult::
    // ResponseCode fails the whole request, and all of it rolls back with no push sent.
    using BeforeWriteFunc = std::function<void(RequestEvent*, const QJsonObject&)>;
    // What a BeforeWriteFunc raises to fail the request with a code and one named value in the
    // answer, which tells the client why (a board that changed since it was read, say).
    struct Refusal
    {
        DispatchResult::ResponseCode code;
        QString name;
        QVariant value;
    };

    // Who receives a push (matches the session's push scopes).
    enum PushScope {
        PushToSubscribers = 0, // every session that subscribed to the event
        PushToSender = 1,      // the requesting session only
    };

    // Collects the pushes queued on this thread while it lives (batches nest; the innermost
    // collects). send() hands them to the function's sigPush in queue order; a batch destroyed
    // without send() deletes its pushes unsent.
    class PushBatch
    {
    public:
        explicit PushBatch(ServerFunction* function);
        // For code that runs outside any function (an after-call trigger): send() hands the
        // pushes to the session itself.
        explicit PushBatch(Session* session);
        ~PushBatch();
        void send();
        int size() const { return m_pushes.size(); }

    private:
        Q_DISABLE_COPY(PushBatch)
        friend class ServerFunction;

        ServerFunction* m_function = nullptr;
        Session* m_session = nullptr;
        PushBatch* m_outer;
        QList<QPair<PushProtocol*, int>> m_pushes;
    };

    // usrdata, when given, becomes the function's child.
    explicit ServerFunction(QObject* usrdata = nullptr);

    QObject* usrdata() const { return m_usrdata; }

    // The function name that requests carry in their target; compared exactly.
    virtual QString signature() const = 0;
    // Called once when the module registers the function; the base registers nothing.
    virtual void registerPushAuthenticators();

    void resetErrorState() { m_error = false; }
    bool hasError() const { return m_error; }
    // The error state, which is cleared by the call.
    bool IsInErrorState();

    // The parameter's value as text. Absent: the result's message becomes "Missing <name>",
    // its code stays, and a null text is returned. Present: never a null text (an empty value
    // gives an empty, non-null text), so callers test absence with isNull().
    static QString getStringParameter(const QString& name, RequestEvent* event, DispatchResult* result);
    // getStringParameter read as UTC "yyyy-MM-dd hh:mm:ss"; invalid when absent or unreadable.
    static QDateTime getDateTimeParameter(const QString& name, RequestEvent* event, DispatchResult* result);
    // The list filter of the request's "filterString" (text) and "offsetPosition" and
    // "offsetCount" (integers); a missing parameter reads as empty text or 0.
    static Utility::SqlQueryFilter listFilter(RequestEvent* request);

    // Generic "<Type>GetProperties": "guids" (string list) and "properties" (string list) in,
    // "objects" out: one map per readable, existing entity (first occurrence of a repeated
    // guid) with the requested properties and "guid"; entities reading as empty are left out.
    // Absent parameters: ParameterError. Not a request: no answer at all.
    void processGetProperties(ProtocolEvent* event, int bundleId);
    // The objects of processGetProperties for guids (already filtered by rights), read through
    // access for all of them together: each guid's first occurrence that names an entity of
    // the access's bundle and reads as not empty, with its "guid", in the order of guids.
    static QVariantList readObjectsOf(const PropertyAccess& access, const QStringList& guids);

    // Generic "<Type>SetProperties": "objects" (list of maps, each with "guid") in. Objects on
    // which the requester lacks write_context are dropped silently; objects refused by
    // defaultVerifyAccessFunc/verifyAccessFunc and not rescued by fallbackAccessFunc make the
    // whole request AccessDenied. Unknown entities and entities of another type are skipped.
    // All writes run in one transaction: a write that fails answers ExecError and rolls every
    // write of the request back; pushes raised by pushFunc are sent only after the commit.
    // beforeWriteFunc runs for each object that passed, just before its write; a Refusal it
    // raises answers its code with its value.
    // Absent "objects" or an unknown bundle: ParameterError. Not a request: no answer.
    void processSetProperties(ProtocolEvent* event, int bundleId, const PushFunc& pushFunc = PushFunc(),
                              const VerifyAccessFunc& verifyAccessFunc = VerifyAccessFunc(),
                              const FallbackAccessFunc& fallbackAccessFunc = FallbackAccessFunc(),
                              const BeforeWriteFunc& beforeWriteFunc = BeforeWriteFunc());
    // The same with defaultPushFunc bound to pushEventName (empty: no pushes).
    void processSetProperties(ProtocolEvent* event, int bundleId, const QString& pushEventName,
                              const VerifyAccessFunc& verifyAccessFunc = VerifyAccessFunc(),
                              const FallbackAccessFunc& fallbackAccessFunc = FallbackAccessFunc());

    // AccessValidator::validateAccess of the object's "guid".
    static bool defaultVerifyAccessFunc(RequestEvent* event, const QJsonObject& object);
    // Queues the push eventName with "guid" (the object's) and "requestUserGuid" (the
    // requester's) for all subscribers; nothing for an empty eventName.
    static void defaultPushFunc(RequestEvent* event, const QJsonObject& object, const QString& eventName);

    // Queues push for the innermost PushBatch of this thread, which takes ownership. Without
    // one the push is deleted unsent (and logged): nothing may go out before a commit.
    static void queuePush(PushProtocol* push, int scope);

    // One {"guid": g} per guid in the given order, plus the properties named by the request's
    // "properties" when present. No access filter and no transaction: pass filtered guids.
    static QJsonArray finalizeObjectArrayWithProperties(RequestEvent* event, const QStringList& guids,
                                                        int bundleId);
    // finalizeObjectArrayWithProperties(...).toVariantList(), built as the variant maps that the
    // answer carries without a JSON array in between.
    static QVariantList objectListWithProperties(RequestEvent* event, const QStringList& guids, int bundleId);
    // The same for guids whose entity ids the caller's list statement read with them
    // (entityIds[i] of guids[i], each an entity of the bundle's type), which are not looked up
    // again.
    static QVariantList objectListWithProperties(RequestEvent* event, const QStringList& guids,
                                                 const QVector<qint32>& entityIds, int bundleId);
    // Writes the request's "properties" map to the entity of guid in one transaction and
    // touches it. True without writing when the map is absent or empty; false, with nothing
    // kept, when guid names no entity of the bundle's type or a write fails.
    static bool pushPropertiesToEntity(RequestEvent* event, const QString& guid, int bundleId);

    // Runs inside createWithProperties' transaction after the entity exists and before the
    // values are written; may change the values to write. A code other than OK (returned or
    // thrown) aborts the creation with that code.
    using CreateStepFunc =
        std::function<DispatchResult::ResponseCode(const QString& guid, qint32 entityId, QJsonObject* properties)>;
    // Generic "<Type>Create", all or nothing: in one transaction creates an entity of
    // entityTypeId, runs beforeWrite, writes the request's "properties" map (absent or null:
    // none) through a Remote access on bundleId and touches the entity. "properties" that is no
    // map, or names a key the bundle lacks or a client may not write, answers ParameterError; a
    // failing write, a failing creation or commit ExecError. On any failure nothing is kept and
    // guid is left as it was; on OK it receives the new guid. Pushes nothing: the caller queues
    // its push after OK under its own PushBatch, so it leaves after the commit.
    static DispatchResult::ResponseCode createWithProperties(RequestEvent* event, qint32 entityTypeId, int bundleId,
                                                             QString* guid,
                                                             const CreateStepFunc& beforeWrite = CreateStepFunc());

public Q_SLOTS:
    // Runs the function for one event; must end in exactly one sigDone for that event.
    virtual void onDoStuff(AppServer::ProtocolEvent* event) = 0;
    // Connected to the module's sigSendError; sets the error state.
    virtual void onSendError();

Q_SIGNALS:
    // The result is handed over with the signal.
    void sigDone(AppServer::ProtocolEvent* event, AppServer::DispatchResult* result);
    // A push whose writes are committed, to be delivered in scope (a PushScope). The receiver
    // takes ownership. While nothing is connected the push goes to the function's module
    // (ServerModule::handOverPush), or is deleted when there is none.
    void sigPush(AppServer::PushProtocol* push, int scope);

private:
    void handOverPush(PushProtocol* push, int scope);

    QObject* m_usrdata = nullptr;
    bool m_error = false;
};

} // namespace AppServer
