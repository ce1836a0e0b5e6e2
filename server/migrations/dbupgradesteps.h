#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace AppServer {

class Database;

// What the migration runner (DbUpdate) applies: the template database of the current schema,
// one upgrade script per version and the code steps that change data the scripts cannot.
//
// Scripts are the resources ":/upgrade-sql/res/upgrade-sql/<n-1>-to-<n>.sql"; the template is
// ":/cfg/res/orvo.db3". Versions 20, 21, 23, 25, 26, 29, 40 and 42 have code steps; they run
// inside the runner's transaction of their version on the database the runner passes, after
// that version's script, so they see the tables as of that version (not the current layout)
// and must leave every failure to the runner's rollback.
//
// Subclasses may replace any of the three (tests do, to break a step); the runner does not own
// the object it is given.
class DbUpgradeSteps
{
public:
    DbUpgradeSteps() = default;
    virtual ~DbUpgradeSteps();

    // The whole template database; empty when the resource cannot be read.
    virtual QByteArray barebonesDb() const;
    // The script from version - 1 to version, as UTF-8 text up to the first zero byte (a BOM
    // is dropped); empty when there is none.
    virtual QString getDbUpdateSqlScript(int version) const;
    // The code step of version; true for a version without one. False when the step failed.
    virtual bool runDbUpdateCode(Database* db, int version);

    // The guids of all users, in row order; empty when the statement fails. Users are matched
    // under the type's present name and the name it had before version 26 ("orvouser").
    static QStringList listUserGuids(Database* db);

private:
    Q_DISABLE_COPY(DbUpgradeSteps)
};

} // namespace AppServer
