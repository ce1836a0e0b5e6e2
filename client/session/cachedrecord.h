#pragma once

#include "connection/clientmodule.h"
#include "foundation/threadcheck.h"
#include "protocol/dispatchresult.h"
#include "session/orvosession.h"
#include "session/sessionobject.h"

#include <QJsonArray>
#include <QJsonObject>

#include <functional>

// Base of every session-wide record (users, tasks, projects, businesses, customers, invoices):
// one record per entity guid, shared by every holder through the QSharedPointer that its cache's
// EntityCacheTable hands out. Holders follow the one signal changed() and read the fields.
//
// A derived record implements load(guid) with loadThrough(), which sends one property request
// over the session's main connection:
//
//     void SharedUserData::load(const QString& guid)
//     {
//         loadThrough<AppServer::UserClient>(
//             &AppServer::UserClient::sigGetUserProperties,
//             [guid](AppServer::UserClient* module) { module->getUserProperties({guid}, Properties, 60000); },
//             [this](const QJsonObject& object) { assignFrom(object); Q_EMIT changed(); });
//     }
//
// Records that many holders show at once (tasks, projects) load through their cache's
// RecordBatchLoader instead, many to a request.
//
// The record remembers whether its last load completed. A load that was never sent (no session,
// connection down), that the server answered with an error or not in time, or whose module went
// with a dropped connection counts as incomplete, and the cache's next aquire(guid, true) loads the
// record again, so a record never stays empty for good. So does a record first taken without a
// load (aquire(guid, false)): the first holder that asks for its data loads it.
//
// Created without QObject parent, owned by QSharedPointer; its session is the cache's and never
// changes. GUI thread only: every call from another thread fails the thread check (ThreadCheck).
class CachedRecord : public SessionObject
{
    Q_OBJECT

public:
    enum LoadState
    {
        NotLoaded,      // no load was asked for
        Loading,        // the latest load's request is pending
        Loaded,         // the latest load was answered
        LoadIncomplete  // the latest load was not sent, failed or timed out
    };

    explicit CachedRecord(QObject* parent = nullptr);

    // Asks the server for the record's properties; the answer emits changed() once.
    virtual void load(const QString& guid) = 0;

    LoadState loadState() const { return m_loadState; }
    // The last load did not complete: the next aquire(guid, true) loads again.
    bool loadIncomplete() const { return m_loadState == LoadIncomplete; }
    // No load is under way or answered: none was asked for yet, or the last did not complete.
    bool needsLoad() const { return m_loadState == NotLoaded || m_loadState == LoadIncomplete; }

    // Reports a call off the record's thread (the GUI thread) through ThreadCheck.
    void assertGuiThread() const
    {
        ThreadCheck::expectOwnerThread(this, "CachedRecord");
    }

Q_SIGNALS:
    void changed();

protected:
    // Stores a differing value in field and emits changed(); an equal one changes nothing.
    template<class T>
    void setField(T& field, const T& value)
    {
        if (field == value)
            return;
        field = value;
        Q_EMIT changed();
    }
    // The same for a number compared fuzzily (qFuzzyCompare: 0 equals only 0).
    void setFuzzyField(double& field, double value);

    // One property load through a new client module of class Module on the main connection: the
    // record is busy while the module lives; answer (a signal of Module carrying the "objects"
    // array) reaches onObject with the array's first object, queued on the GUI thread and dropped
    // when the record has gone; an empty array changes nothing. send(module) sends the request;
    // the module is released at once. Without a session or a connection nothing is sent and the
    // load counts as incomplete.
    template<class Module, class Send, class OnObject>
    void loadThrough(void (Module::*answer)(QJsonArray), Send send, OnObject onObject);

    // One request for many records of one kind through a new client module of class Module on
    // session's main connection, for RecordBatchLoader: send(module) sends it; the "objects" array
    // of answer reaches answered, and an error, a timeout or the module's end without an answer
    // (a dropped connection) reaches failed, each queued on context's thread (the GUI thread). failed
    // may follow answered (the module's end): the caller ignores what comes after the first. The
    // module is released at once. False, and nothing sent or called, without a session or a
    // connection.
    template<class Module, class Send>
    static bool requestThrough(OrvoSession* session, void (Module::*answer)(QJsonArray), Send send, QObject* context,
                               const std::function<void(const QJsonArray&)>& answered,
                               const std::function<void()>& failed);

private:
    // Marks a new load under way and follows module's failure signals and end; returns the
    // load's number.
    quint64 beginLoad(AppServer::ClientModule* module);
    void finishLoad(quint64 serial, LoadState state);

    // The load of a record in a many-record request (RecordBatchLoader): the record is busy from
    // begin to end, which its loader calls exactly once per begin, with the outcome.
    template<class Record>
    friend class RecordBatchLoader;
    quint64 beginBatchLoad();
    void endBatchLoad(quint64 serial, LoadState state);

    LoadState m_loadState = NotLoaded;
    quint64 m_loadSerial = 0;
    // Queued in a RecordBatchLoader for its next request, not sent yet.
    bool m_batchQueued = false;
};

template<class Module, class Send, class OnObject>
void CachedRecord::loadThrough(void (Module::*answer)(QJsonArray), Send send, OnObject onObject)
{
    assertGuiThread();
    Module* module = session() ? session()->template createClient<Module>(OrvoSession::Main) : nullptr;
    if (!module) {
        m_loadState = LoadIncomplete;
        return;
    }
    const quint64 serial = beginLoad(module);
    connect(module, answer, this, [this, serial, onObject](const QJsonArray& objects) {
        // Complete before the record emits, so that a slot on changed() sees a healed record.
        finishLoad(serial, Loaded);
        if (!objects.isEmpty())
            onObject(objects.first().toObject());
    });
    send(module);
    module->setDone();
}

template<class Module, class Send>
bool CachedRecord::requestThrough(OrvoSession* session, void (Module::*answer)(QJsonArray), Send send, QObject* context,
                                  const std::function<void(const QJsonArray&)>& answered,
                                  const std::function<void()>& failed)
{
    Module* module = session ? session->template createClient<Module>(OrvoSession::Main) : nullptr;
    if (!module)
        return false;
    // All connected before the request leaves: the module may answer and go at once.
    connect(module, answer, context, answered);
    connect(module, &AppServer::ClientModule::sigError, context, [failed] { failed(); });
    connect(module, &AppServer::ClientModule::sigTimeout, context, [failed] { failed(); });
    connect(module, &QObject::destroyed, context, [failed] { failed(); });
    send(module);
    module->setDone();
    return true;
}
