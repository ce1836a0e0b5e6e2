#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

namespace AppServer {

class Database;
class DbUpgradeSteps;
class ServerContext;

// Brings an account database to the schema of the compiled-in template, one version at a time,
// before the server listens.
//
// For each version n above the database's own, up to the template's, one transaction holds the
// script of n - 1 to n, the code step of n and the record of n in meta_info ("dbVersion"); the
// single script that changes the journal mode runs outside a transaction, since SQLite cannot
// change it inside one. The run stops at the first failing step, which leaves the database at
// the last completed version; the next run continues from there.
//
// A database at the template's version then takes the template's text of every trigger that
// both have under one name and that it writes differently (older scripts wrote some triggers
// in a slower form of the same effect); rows are not touched. It also builds every index of the
// template that it lacks by name (an account made before the index joined the template gets it
// without a new version; an index is nothing an earlier program reads or writes differently),
// except unique ones, which would change what writes do. One that cannot be built is left out,
// and the start goes on. A table that gains an index takes the template's planner statistics
// of that table (sqlite_stat1), where the template has any, in place of its own: the index is
// only kept together with them.
//
// Runs synchronously on the thread that owns database (the server's main thread during start,
// before any session exists). One object serves one run: a second update() only repeats the
// first result.
class DbUpdate : public QObject
{
    Q_OBJECT

public:
    enum UpgradeFailedReason {
        EmptyScript = 0,     // no script for a version
        ExecutionFailed = 1, // a script statement, the code step or the version record failed
    };
    Q_ENUM(UpgradeFailedReason)

    using Clock = std::function<QDateTime()>;

    // server and database are not owned and must outlive the run.
    DbUpdate(ServerContext* server, Database* database, QObject* parent = nullptr);
    ~DbUpdate() override;

    // The source of template, scripts and code steps; not owned. Default: the server's application.
    void setUpgradeSteps(DbUpgradeSteps* steps);
    // "Now" of the demo date shift (UTC); the system clock by default.
    void setClock(Clock clock);

    // The whole run: all steps, then the demo date shift when the server's configuration runs
    // on demo data, then VACUUM when a step ran and none failed.
    //
    // Returns true when the database is at (or above) the template's version afterwards.
    // Returns false, and the server must not go on to listen, when a step failed (after
    // upgradeFailed for a missing script or a failing statement or version record; a failing
    // code step is logged), when the template could not be read, or when there is no server,
    // application definition or open database.
    bool update();

    // Shifts the stored dates so that the earliest of them lies days before now; nothing when
    // it already lies closer than that. NULL and empty values are neither read nor written,
    // and a text that is no date stays as it is. Creation dates only move while they stay in
    // the past. All or nothing: false (and nothing changed) when a statement failed.
    bool adjustAllTimestamps(qint64 days);

    // Versions read by the last update(); 0 before.
    int serverVersion() const { return m_serverVersion; }
    int localVersion() const { return m_localVersion; }

Q_SIGNALS:
    void upgradeFailed(AppServer::DbUpdate::UpgradeFailedReason reason, const QString& text);

private:
    bool runSteps();
    bool runStep(int next);
    // The template's version, and its triggers (with their tables), full-text tables, indexes and
    // statistics into the members below.
    int readTemplate();
    void adoptTemplateTriggers();
    // The full-text table the triggers on valueTable keep ("field_x_data" -> "field_x_fts"), if
    // the template has it; empty otherwise.
    QString fullTextTableOf(const QString& valueTable) const;
    // Writes the full-text table anew from its value table, each row's docid the entity's id
    // (what the template's triggers look rows up by). Inside the caller's transaction.
    bool rewriteFullText(const QString& fullText, const QString& values);
    void adoptTemplateIndexes();
    // Replaces the statistics of tables by the template's; false when a statement failed.
    bool adoptTemplateStatistics(const QStringList& tables);

    Database* m_database = nullptr;
    ServerContext* m_server = nullptr;
    DbUpgradeSteps* m_steps = nullptr;
    DbUpgradeSteps* m_defaultSteps = nullptr;
    Clock m_clock;
    bool m_ran = false;
    bool m_result = false;
    int m_serverVersion = 0;
    int m_localVersion = 0;
    QHash<QString, QString> m_templateTriggers; // name -> CREATE TRIGGER text
    QHash<QString, QString> m_templateTriggerTables; // trigger name -> the table it fires on
    QStringList m_templateFullTextTables;
    QHash<QString, QString> m_templateIndexes;  // name -> CREATE INDEX text
    QHash<QString, QString> m_templateIndexTables; // index name -> its table
    QMultiHash<QString, QPair<QString, QString>> m_templateStatistics; // table -> (index, stat)
};

} // namespace AppServer
