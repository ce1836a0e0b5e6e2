#pragma once

// For benchmarks and tests that fill an account with thousands of rows before the server starts.
#include "support/sqlrows.h"

#include "db/database.h"
#include "db/orvosqlquery.h"

// Writes the rows that select gives (entity_id, then the value) into the text field's table
// field_<field>_data and its full-text table field_<field>_fts. The account's insert trigger on
// the field, which would write the full-text rows, looks the old one up by a column without
// index and would take most of a minute for thousands of rows: it is set aside meanwhile and
// put back as it was. False when a statement failed.
inline bool writeFieldInBulk(AppServer::Database* db, const QString& field, const QString& select)
{
    const QString triggerName = QStringLiteral("trg_field_%1_insert").arg(field);
    QString trigger;
    {
        AppServer::OrvoSqlQuery query(db);
        if (!query.prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?")))
            return false;
        query.addBindValue(triggerName);
        if (!query.exec() || !query.next())
            return false;
        trigger = query.value(0).toString();
    }
    const QString columns = QStringLiteral(" (entity_id, field_value) ") + select;
    return SqlRows::run(db, QStringLiteral("DROP TRIGGER ") + triggerName)
           && SqlRows::run(db, QStringLiteral("INSERT INTO field_%1_data").arg(field) + columns)
           && SqlRows::run(db, QStringLiteral("INSERT INTO field_%1_fts").arg(field) + columns)
           && SqlRows::run(db, trigger);
}
