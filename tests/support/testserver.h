#pragma once

// A real embedded Server in-process for tests that drive it through real clients: the
// application definition of the product (plus the push-events module and the test's own
// modules), a copy of the template account database in a folder of its own, TLS material made
// at test time and TCP on 127.0.0.1 on a free port.
//
// Header-only and without Q_OBJECT, so any test can include it without running moc over it.

#include "application/orvoapplication.h"
#include "core/server.h"
#include "core/serverconfig.h"
#include "core/sessionproxy.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "files/dbfilepool.h"
#include "foundation/asyncresult.h"
#include "foundation/cryptoutil.h"
#include "push/pusheventsserver.h"
#include "support/testcertificate.h"
#include "web/sslconfiguration.h"

#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

class TestServer
{
public:
    // Appends the test's own modules to a connection's fresh set; called in session threads.
    using ModuleFactory = std::function<void(QList<AppServer::ServerModule*>&)>;

    // The account's administrator (entity 1 of the template), who logs in with
    // adminPassword(); clients send its pass form.
    static QString adminGuid() { return QStringLiteral("{0d5e0000-0000-4000-8000-000000000001}"); }
    static QString adminName() { return QStringLiteral("admin"); }
    static QString adminPassword() { return QStringLiteral("secret"); }
    static QString adminPassForm() { return CryptoUtil::makePassHash(adminPassword()); }

    // The product's definition with the test's modules after its own.
    class Application : public OrvoApplication
    {
    public:
        explicit Application(ModuleFactory extraModules)
            : m_extraModules(std::move(extraModules))
        {
        }

        void createServerModules(QList<AppServer::ServerModule*>& modules) override
        {
            OrvoApplication::createServerModules(modules);
            if (m_extraModules)
                m_extraModules(modules);
        }

    private:
        ModuleFactory m_extraModules;
    };

    explicit TestServer(ModuleFactory extraModules = {})
        : m_extraModules(std::move(extraModules))
    {
        // What the program does once at start-up: resources and the value types that sessions
        // stream (trees in pushes among them).
        AppServer::Server::libInit();
    }

    ~TestServer()
    {
        if (m_server && m_server->running())
            stop();
    }

    // Everything short of listening: certificate, database copy with a known administrator,
    // configuration, application. False (with a warning) when a step failed.
    bool prepare()
    {
        if (!m_dir.isValid() || !TestCertificate::opensslAvailable() || !m_certificate.create(m_dir.path()))
            return fail("no TLS material");
        SslConfiguration::instance()->setSslConfiguration(m_certificate.serverConfiguration());

        const QString path = m_dir.filePath(QStringLiteral("orvo.db3"));
        if (!QFile::copy(QStringLiteral(":/cfg/res/orvo.db3"), path))
            return fail("no template copy");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        if (!prepareAdministrator(path))
            return fail("administrator not prepared");

        m_server = std::make_unique<AppServer::Server>();
        m_server->config()->m_dbLocation = path;
        m_server->config()->m_port = 0;
        // Server::start installs the configured TLS material over what was set above.
        m_server->config()->m_tlsCertificate = m_certificate.certPath();
        m_server->config()->m_tlsKey = m_certificate.keyPath();
        m_server->sessionProxy()->setTcpAddress(QHostAddress(QHostAddress::LocalHost));
        m_server->setApplication(new Application(m_extraModules));
        // Files stored before the start (seed data on a connection of the test's own) land in
        // the server's own pool: "files" beside the database, unless the test names a folder
        // before the start.
        m_server->setUpFilePool();
        return true;
    }

    // prepare() when not done yet, then Server::start(); whether it listens.
    bool start()
    {
        if (!m_server && !prepare())
            return false;
        m_server->start();
        return m_server->running();
    }

    // Server::stop() and the wait for its result; whether it succeeded within timeoutMs.
    bool stop(int timeoutMs = 10000)
    {
        if (!m_server)
            return false;
        AsyncResult* result = m_server->stop();
        auto state = std::make_shared<std::pair<bool, bool>>(false, false);
        QObject::connect(result, &AsyncResult::finished, [result, state] {
            state->first = true;
            state->second = result->isSuccess();
        });
        return QTest::qWaitFor([state] { return state->first; }, timeoutMs) && state->second;
    }

    AppServer::Server* server() const { return m_server.get(); }
    // The pool of the server's stored files; null before prepare.
    AppServer::DbFilePool* filePool() const { return m_server ? m_server->filePool() : nullptr; }
    quint16 port() const { return m_server ? m_server->sessionProxy()->serverPort() : 0; }
    const TestCertificate& certificate() const { return m_certificate; }
    QString path() const { return m_dir.path(); }

private:
    static bool fail(const char* what)
    {
        qWarning("TestServer: %s", what);
        return false;
    }

    static bool prepareAdministrator(const QString& path)
    {
        AppServer::Database db;
        db.init(path);
        if (!db.isOpen())
            return false;
        AppServer::OrvoSqlQuery update(&db);
        update.prepare(QStringLiteral("UPDATE entity_data SET guid = ?, creationdate = '2020-01-01 00:00:00' "
                                      "WHERE entity_id = 1"));
        update.addBindValue(adminGuid());
        AppServer::OrvoSqlQuery password(&db);
        password.prepare(QStringLiteral("INSERT OR REPLACE INTO field_password_data (entity_id, field_value) "
                                        "VALUES (1, ?)"));
        password.addBindValue(CryptoUtil::bigShuffleHash(adminGuid(), adminPassForm()));
        return update.exec() && password.exec();
    }

    ModuleFactory m_extraModules;
    QTemporaryDir m_dir;
    TestCertificate m_certificate;
    std::unique_ptr<AppServer::Server> m_server;
};
