#pragma once

// Rows of a test account written and read around the server: statements run on a Database of
// the test's own, and the sqlite3 shell reading the file apart from the server's connections.
// Header-only.

#include "db/database.h"
#include "db/orvosqlquery.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QVariantList>

namespace SqlRows {

// Runs sql with values bound in order; false when it could not be prepared or run.
inline bool run(AppServer::Database* db, const QString& sql, const QVariantList& values = {})
{
    AppServer::OrvoSqlQuery query(db);
    if (!query.prepare(sql))
        return false;
    for (const QVariant& value : values)
        query.addBindValue(value);
    return query.exec();
}

// The sqlite3 shell's output for sql (a statement or a dot command) on the database file at
// path, one entry per line; ok, when given, tells whether the shell ran and succeeded. The wait
// keeps the event loop running, since a test server's listener may live in the calling thread.
inline QStringList shell(const QString& path, const QString& sql, bool* ok = nullptr)
{
    QProcess process;
    process.start(QStringLiteral("sqlite3"),
                  {QStringLiteral("-batch"), QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"), path, sql});
    const bool finished = QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000);
    const bool succeeded = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (ok)
        *ok = succeeded;
    if (!succeeded) {
        qWarning() << "sqlite3 failed:" << process.readAllStandardError();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// "guid|name" of each stored, not deleted file below the object ownerGuid, oldest first.
inline QStringList storedFiles(const QString& path, const QString& ownerGuid)
{
    return shell(path, QStringLiteral("SELECT e.guid, n.field_value FROM field_file_data f"
                                      " JOIN entity_data o ON o.entity_id = f.entity_id"
                                      " JOIN entity_data e ON e.entity_id = f.field_value_id"
                                      " JOIN field_name_data n ON n.entity_id = f.field_value_id"
                                      " WHERE o.guid = '%1' AND e.deleted = 0 ORDER BY e.entity_id;")
                           .arg(ownerGuid));
}

} // namespace SqlRows
