#pragma once

// The start every server test shares: whether the tools it needs are here, and the server's
// database file opened before the server starts, with the test account prepared in it, for the
// test to add its own rows. Header-only.

#include "db/database.h"
#include "support/testcertificate.h"
#include "support/testserver.h"

#include <QDebug>
#include <QStandardPaths>

#include <memory>

class TestServerSetup
{
public:
    // Why the test cannot run here, for QSKIP: TLS material needs openssl, and reading stored
    // rows apart from the server needs the sqlite3 shell. Null when it can.
    static const char* missingTools(bool needsShell)
    {
        if (!TestCertificate::opensslAvailable())
            return "openssl is needed for the TLS material";
        if (needsShell && QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
            return "the sqlite3 shell is needed to check stored rows";
        return nullptr;
    }

    // The prepared (not started) server's database, with the account prepared in it; null, with
    // a warning, when that failed. Close it before the server starts.
    template <class Account>
    static std::unique_ptr<AppServer::Database> accountDatabase(TestServer& server, Account& account)
    {
        auto db = std::make_unique<AppServer::Database>();
        db->init(server.server()->config()->m_dbLocation);
        if (!account.prepare(db.get())) {
            qWarning() << "account not prepared";
            return nullptr;
        }
        return db;
    }
};
