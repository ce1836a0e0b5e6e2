#pragma once

// A real server on 127.0.0.1 whose sessions may meet a stand-in for one module: while a session
// is scripted, the module's functions answer from the shared script and "RaisePush" raises any
// push through it, so a client test sees the requests its client sends and the signals answers
// and pushes become; a session that is not scripted meets the real module. Header-only.

#include "db/database.h"
#include "support/pushsubscription.h"
#include "support/raisepushfunction.h"
#include "support/scriptedfunction.h"
#include "support/serverpeer.h"
#include "support/standinscript.h"
#include "support/testmodule.h"
#include "support/testserver.h"

#include <QDebug>
#include <QStringList>
#include <QTest>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class StandInServer
{
public:
    static constexpr int Wait = 10000;

    // The stand-in answers the module's functions named.
    StandInServer(const QString& module, const QStringList& functions) : m_module(module), m_functions(functions) {}

    // Prepares the server, lets fill write its database file, and starts it. False, with a
    // warning, when a step failed.
    bool start(const std::function<bool(AppServer::Database*)>& fill)
    {
        m_server = std::make_unique<TestServer>([this](QList<AppServer::ServerModule*>& modules) {
            if (!m_scripted)
                return;
            QList<AppServer::ServerFunction*> functions = ScriptedFunction::make(m_functions, script);
            functions << new RaisePushFunction;
            modules << new TestModule(m_module, functions);
        });
        if (!m_server->prepare())
            return fail("server not prepared");
        {
            AppServer::Database db;
            db.init(m_server->server()->config()->m_dbLocation);
            if (!fill(&db))
                return fail("database not filled");
        }
        return m_server->start() || fail("server not started");
    }

    // start with account prepared in the database file.
    template <class Account>
    bool start(Account& account)
    {
        return start([&account](AppServer::Database* db) { return account.prepare(db); });
    }

    void stop()
    {
        m_peers.clear();
        m_server.reset();
    }

    // A client of a new session of user (of the administrator for "admin", as
    // ServerPeer::forLogin), listening to no push; the session meets the stand-in when
    // scripted. Null when a step failed.
    template <class Client>
    Client* plainClient(const QString& user, const QString& password, bool scripted)
    {
        // Read when the session thread sets its modules up, which may be after the connection
        // is up: it stays set until the next client.
        m_scripted = scripted;
        m_peers.push_back(ServerPeer::forLogin(*m_server, user, password));
        ServerPeer* peer = m_peers.back().get();
        if (!peer->waitConnected(Wait))
            return nullptr;
        return peer->session.createClient<Client>(OrvoSession::Main);
    }

    // As plainClient, listening to the client's pushes and to extraIds.
    template <class Client>
    Client* client(const QString& user, const QString& password, bool scripted, const QStringList& extraIds = {})
    {
        auto* client = plainClient<Client>(user, password, scripted);
        if (!client)
            return nullptr;
        QStringList ids = Client::pushIds() + extraIds;
        // Listening twice to one id would deliver its pushes twice.
        ids.removeDuplicates();
        for (const QString& id : ids)
            client->listenToPushEvent(id);
        return subscribeAll(lastPeer().session, ids, Wait) ? client : nullptr;
    }

    // The session of the last client.
    ServerPeer& lastPeer() { return *m_peers.back(); }
    // The running server, for what a test changes on it directly.
    TestServer& testServer() { return *m_server; }

    // Raises a push of the stand-in's module (of pushModule when named) through the last
    // session; the answer's code.
    int raise(const QString& function, const QString& event, const QVariantMap& data,
              const QString& pushModule = QString())
    {
        const QString module = pushModule.isEmpty() ? m_module : pushModule;
        return lastPeer()
            .ask(m_module, QStringLiteral("RaisePush"),
                 {{"module", module}, {"function", function}, {"event", event}, {"data", data}})
            .code;
    }

    // The single request the stand-in received since the last take; an empty one, with a
    // warning, when it received none or more.
    StandInScript::Request takeOneReceived()
    {
        const QList<StandInScript::Request> requests = script->takeReceived();
        if (requests.size() != 1) {
            qWarning() << "requests received:" << requests.size();
            return {};
        }
        return requests.first();
    }

    // What the stand-in answers and what it received.
    std::shared_ptr<StandInScript> script = std::make_shared<StandInScript>();

private:
    static bool fail(const char* what)
    {
        qWarning() << "stand-in server:" << what;
        return false;
    }

    const QString m_module;
    const QStringList m_functions;
    std::atomic<bool> m_scripted{false};
    std::unique_ptr<TestServer> m_server;
    std::vector<std::unique_ptr<ServerPeer>> m_peers;
};
