// Request authentication as a session runs it (hub -> AuthModule -> hub) against a copy of the
// template database with one user: a full check by stored password digest (the cache emptied
// before every request) and a request answered by the session's cached grant. Prints
// authentications per second.
#include "access/authmodule.h"
#include "application/orvoapplication.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "foundation/cryptoutil.h"
#include "protocol/authtoken.h"
#include "protocol/protocolhub.h"
#include "protocol/requestevent.h"
#include "schema/dbentitycache.h"
#include "schema/entitytype.h"
#include "schema/sqlutil.h"
#include "session/authcache.h"
#include "session/session.h"
#include "support/orvoaccount.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <QVariant>

#include "benchmain.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace AppServer;

namespace {

const QString AdminGuid = QStringLiteral("{00000000-0000-4000-8000-000000000001}");

class Fixture
{
public:
    // Builds the chain in order of dependence: entity types into the cache, the database, the
    // session on it, then the user's rows. The signals are connected last, so no request can run
    // before the user exists.
    Fixture()
    {
        OrvoApplication app;
        QList<EntityType*> entityTypes;
        app.createEntityTypes(entityTypes);
        DbEntityCache::instance()->setEntityTypes(entityTypes);

        OrvoAccount::openAccount(m_dir, QStringLiteral("orvo.db3"), &m_db, AdminGuid);
        m_session = std::make_unique<Session>(&m_db, nullptr);

        Utility::SqlUtil util(&m_db);
        const QString guid = util.createEntity(m_session.get(), 1, nullptr, nullptr, AdminGuid);
        const qint32 id = util.resolveGuidToDbId(guid);
        // The token sent by authenticate() carries this hash, not the plain password.
        m_pass = CryptoUtil::makePassHash(QStringLiteral("secret"));
        run(QStringLiteral("INSERT INTO field_name_data (entity_id, field_value) VALUES (?, 'alice')"), {id});
        // The stored digest mixes the user's guid with the password hash, so it matches only for
        // this entity.
        run(QStringLiteral("INSERT INTO field_password_data (entity_id, field_value) VALUES (?, ?)"),
            {id, CryptoUtil::bigShuffleHash(guid, m_pass)});

        m_hub.setSession(m_session.get());
        // The two connections close the circle from hub to module and back. All objects live in
        // one thread, so the slots run directly inside the emitting call.
        QObject::connect(&m_hub, &ProtocolHub::sigForwardAuth, &m_module, &AuthModule::onAuth);
        QObject::connect(&m_module, &AuthModule::sigAuthDone, &m_hub, &ProtocolHub::onAuthDone);
    }

    // Each call makes a new event and token, so a grant cannot carry over from an earlier token.
    // The result can be read straight after onAuth() because the signal chain has finished by
    // then.
    bool authenticate()
    {
        RequestEvent event(nullptr, &m_hub);
        AuthToken* token = event.authToken();
        token->setUser(QStringLiteral("alice"));
        token->setPass(m_pass);
        m_hub.onAuth(token);
        return token->isAccessGranted();
    }

    AuthCache* cache() const { return m_session->authCache(); }

private:
    // Values are bound by position and must follow the order of the question marks in the
    // statement.
    void run(const QString& sql, const QVariantList& values)
    {
        OrvoSqlQuery query(&m_db);
        query.prepare(sql);
        for (const QVariant& v : values)
            query.addBindValue(v);
        query.exec();
    }

    // Order matters for destruction, which runs backwards: the session goes before the database it
    // points to, and the database before its directory.
    QTemporaryDir m_dir;
    Database m_db;
    std::unique_ptr<Session> m_session;
    ProtocolHub m_hub;
    AuthModule m_module;
    QString m_pass;
};

// Emptying the cache and deleting old entries both happen in the timed loop, so the figure
// includes them.
void BM_AuthByStoredHash(benchmark::State& state)
{
    Fixture fixture;
    for (auto _ : state) {
        fixture.cache()->clear();
        if (!fixture.authenticate()) {
            state.SkipWithError("not granted");
            break;
        }
        // Replaced cache entries are deleted by the event loop, which does not run here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AuthByStoredHash)->Unit(benchmark::kMicrosecond);

void BM_AuthByCachedToken(benchmark::State& state)
{
    Fixture fixture;
    // Fills the cache before timing starts. A refusal here is not checked, as the first pass of
    // the loop would report it.
    fixture.authenticate();
    for (auto _ : state) {
        if (!fixture.authenticate()) {
            state.SkipWithError("not granted");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AuthByCachedToken)->Unit(benchmark::kMicrosecond);

} // namespace

VELTRANE_BENCHMARK_MAIN()
