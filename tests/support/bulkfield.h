#pragma once

// For benchmarks and tests that fill an account with thousands of rows before the server starts.
#include "support/sqlrows.h"

#include "db/database.h"
#include "db/orvosqlquery.h"

// Writes the rows that select gives (entity_id, then the value) into the text field's table
// field_<field>_data and its full-text table field_<field>_fts, each full-text row under the
// entity's id as docid, where the account's triggers look for it. The insert trigger on the
// field, which would write the full-text rows one by one, is set aside meanwhile and put back as
// it was: with the earlier forms of the trigger (which some benchmarks put in) thousands of rows
// took most of a minute. False when a statement failed.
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
    return SqlRows::run(db, QStringLiteral("DROP TRIGGER ") + triggerName)
           && SqlRows::run(db, QStringLiteral("INSERT INTO field_%1_data (entity_id, field_value) ").arg(field) + select)
           && SqlRows::run(db, QStringLiteral("WITH bulk (entity_id, field_value) AS (%2)"
                                              " INSERT INTO field_%1_fts (docid, entity_id, field_value)"
                                              " SELECT entity_id, entity_id, field_value FROM bulk")
                                   .arg(field, select))
           && SqlRows::run(db, trigger);
}
