#pragma once

// The task account (see TaskAccount) in a fresh copy of the template database, opened in the
// test's own process with no server: sessions of its users as if they had logged in, row counts,
// and time efforts written as rows, for tests that call shared functionality directly.
// Header-only.

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "links/linkserver.h"
#include "protocol/authtoken.h"
#include "schema/sqlutil.h"
#include "session/authcache.h"
#include "session/session.h"
#include "support/orvoaccount.h"
#include "support/taskaccount.h"
#include "support/testserver.h"
#include "timetracking/timeeffortserver.h"

#include <QDebug>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class InProcessAccount
{
public:
    // Opens a new copy with the account prepared in it, forgetting the one before. False, with a
    // warning, when a step failed.
    bool open()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_db = std::make_unique<AppServer::Database>();
        account = TaskAccount();
        if (!m_dir->isValid()
            || !OrvoAccount::openAccount(*m_dir, QStringLiteral("orvo.db3"), m_db.get(), TestServer::adminGuid()))
            return fail("account not opened");
        return account.prepare(m_db.get()) || fail("account not prepared");
    }

    // Closes the database and removes its copy.
    void close()
    {
        m_db.reset();
        m_dir.reset();
    }

    AppServer::Database* db() const { return m_db.get(); }

    // A session of the user of label, its token granted as after a login.
    std::unique_ptr<AppServer::Session> session(const QString& label) const
    {
        auto made = std::make_unique<AppServer::Session>(m_db.get(), nullptr);
        AppServer::AuthToken token;
        token.setUserGuid(account.guid(label));
        token.setAccessGranted();
        made->authCache()->setCachedToken(&token, QStringLiteral("digest"));
        return made;
    }

    // The rows of table; -1 when the query failed.
    int count(const QString& table) const
    {
        AppServer::OrvoSqlQuery query(m_db.get());
        if (!query.prepare(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)) || !query.exec() || !query.next())
            return -1;
        return query.value(0).toInt();
    }

    // A time effort of owner under label, from start to finish (running while finish is empty;
    // both as the date columns hold them), with its source link to the entity of sourceLabel
    // unless that is empty.
    bool addEffort(const QString& label, const QString& owner, const QString& sourceLabel, const QString& start,
                   const QString& finish)
    {
        using AppServer::TimeEffortServer;
        const QString guid
            = AppServer::Utility::SqlUtil(m_db.get())
                  .createEntity(nullptr, TimeEffortServer::TimeEffortEntityType, nullptr, nullptr, account.guid(owner));
        if (guid.isEmpty())
            return false;
        account.insert(label, guid);
        if (!account.setText(m_db.get(), QStringLiteral("field_startdate_data"), label, start)
            || (!finish.isEmpty()
                && !account.setText(m_db.get(), QStringLiteral("field_finishdate_data"), label, finish)))
            return false;
        return sourceLabel.isEmpty()
            || AppServer::LinkServer::SharedFunctionality(m_db.get())
                       .addLinks(TimeEffortServer::EffortLinkType, account.guid(sourceLabel), {guid})
                       .second
                   == QStringList{guid};
    }

    TaskAccount account;

private:
    static bool fail(const char* what)
    {
        qWarning() << "in-process account:" << what;
        return false;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppServer::Database> m_db;
};
