/*
 * Builds SQLite scripts as plain text and executes them one statement at a time. One builder
 * creates a whole old layout with its first rows and so needs a database without those tables,
 * while the two templateTo functions only hold the steps that take a newer database back and fail
 * where the expected tables are absent. The builders touch no database themselves; their text
 * takes effect once run gets it together with a connection. Both sides share one format,
 * statements separated by semicolons, so that text inserted into a script must be free of
 * semicolons too.
 */
#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

// Account databases of earlier schema versions, written from the schema's history, for tests
// and benchmarks of the migration runner. No statement here contains a semicolon of its own.
namespace LegacySchema {

// The first layout (version 0, before meta_info existed), with the rows every account had:
// its types, options and the administrator (entity 1, with guid adminGuid).
inline QString version0(const QString& adminGuid)
{
    // The order of the list is the order of execution: a table has to come before its indexes and
    // its rows. adminGuid is pasted between single quotes without escaping, so a quote or a
    // semicolon in it would break the script.
    QStringList s;
    s << "CREATE TABLE types_entity (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, entity_type VARCHAR (60) NOT NULL COLLATE NOCASE)"
      << "CREATE TABLE types_field (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, field_name TEXT NOT NULL, field_type TEXT)"
      << "CREATE TABLE instances_field (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, entity_type INT, field_type INT)"
      << "CREATE TABLE entity_data (entity_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, entity_type INT NOT NULL, creator INT NOT NULL, creationdate TIMESTAMP NOT NULL, guid VARCHAR (45) NOT NULL)"
      << "CREATE INDEX entity_guid ON entity_data (guid)";
    // Each name fills %1, so "address" gives field_address_data. The administrator's rows further
    // down go into field_firstname_data, field_lastname_data and field_name_data, so those three
    // names must stay in this list. Those inserts leave out field_index, which then takes its
    // default of 0.
    const QStringList textTables{"address", "explanation", "filename", "filepath", "firstname", "lastname", "name",
                                 "password", "phonenumber"};
    for (const QString& name : textTables)
        s << QStringLiteral("CREATE TABLE field_%1_data (entity_id INTEGER REFERENCES entity_data (entity_id), field_value TEXT, field_index INT DEFAULT 0)").arg(name);
    // These tables have no field_index, so they can't share the statement of the text tables
    // above.
    const QStringList dateTables{"duedate", "finishdate", "finishdateestimated", "startdate", "startdateestimated"};
    for (const QString& name : dateTables)
        s << QStringLiteral("CREATE TABLE field_%1_data (entity_id INTEGER REFERENCES entity_data (entity_id), field_value TIMESTAMP)").arg(name);
    // Unlike the tables from the two loops above, these declare no reference to entity_data, so
    // SQLite accepts any entity_id here even with foreign keys enforced.
    s << "CREATE TABLE field_lastlogin_data (entity_id INTEGER, field_value DATETIME)"
      << "CREATE TABLE field_lastlogout_data (entity_id INTEGER, field_value DATETIME)";
    for (const QString& name : {QStringLiteral("color"), QStringLiteral("durationestimated"), QStringLiteral("valueunit"),
                                QStringLiteral("duration")})
        s << QStringLiteral("CREATE TABLE field_%1_data (entity_id INTEGER, field_value INT)").arg(name);
    // The _options rows carry fixed ids because other rows refer to them by number: the scope row
    // (3, 2, 1) gives status 3, 'offen', to entity type 2, 'task', with weight 1. The one index
    // name outside ASCII is spelled as UTF-8 bytes and decoded with fromUtf8, which keeps it
    // independent of the source file's encoding. That unique index doesn't stop repeated rows
    // holding a NULL, as SQLite treats NULLs as distinct. The entity_data row for entity 1
    // precedes its name rows, which reference it; it also names itself as creator.
    s << "CREATE TABLE field_private_data (entity_id INTEGER, field_value BOOLEAN, field_index INT DEFAULT 0)"
      << "CREATE TABLE field_status_data (entity_id INTEGER, field_value_id INTEGER, field_index INT DEFAULT 0)"
      << "CREATE TABLE field_priority_data (entity_id INTEGER, field_value_id INTEGER, field_index INT DEFAULT 0)"
      << "CREATE TABLE field_responsibleuser_data (entity_id INTEGER, field_value_id INTEGER, field_index INT DEFAULT 0)"
      << "CREATE TABLE field_blob_data (entity_id INTEGER, field_value BLOB, field_index INT DEFAULT 0)"
      << "CREATE TABLE field_blob_hash (entity_id INTEGER, field_value TEXT)"
      << "CREATE TABLE field_name_revisions (entity_id INTEGER, field_value TEXT, revision INT)"
      << "CREATE TABLE field_status_scopes (entity_type INT, status_id INT)"
      << "CREATE TABLE field_status_scopes_options (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, status_id INT NOT NULL, entity_type INT NOT NULL, weight INT NOT NULL)"
      << "CREATE TABLE field_status_options (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, field_value TEXT NOT NULL)"
      << "CREATE TABLE field_priority_options (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, field_value TEXT NOT NULL)"
      << "CREATE INDEX IDX_priority_field_value ON field_priority_options (field_value)"
      << "CREATE TABLE field_relative_options (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, field_value TEXT NOT NULL)"
      << "CREATE TABLE field_relative_data (entity_id INTEGER, field_value_id INTEGER, field_option_id INT, field_index INT DEFAULT 0)"
      << "CREATE INDEX rel_entity ON field_relative_data (entity_id)"
      << "CREATE TABLE field_relative_revisions (entity_id INTEGER, field_value_id INTEGER, field_option_id INT, field_index INT DEFAULT 0, revision INT, revisiondate TIMESTAMP)"
      << "CREATE TABLE field_tag_data (entity_id INTEGER, field_value_id INTEGER)"
      << "CREATE INDEX tag_entity ON field_tag_data (entity_id)"
      << "CREATE TABLE field_file_data (entity_id INT DEFAULT NULL, field_value_id INT DEFAULT NULL, field_index INT DEFAULT NULL, field_context INT DEFAULT NULL)"
      << "CREATE INDEX FK_filed_field_entity_idx ON field_file_data (entity_id DESC)"
      << "CREATE INDEX FK_filed_value_id_idx ON field_file_data (field_value_id DESC)"
      << QString::fromUtf8("CREATE UNIQUE INDEX \"Schl\xC3\xBCssel_3\" ON field_file_data (entity_id DESC, field_value_id DESC, field_index DESC)")
      << "CREATE TABLE field_file_context (id INTEGER PRIMARY KEY NOT NULL, name TEXT NOT NULL)"
      << "CREATE TABLE field_gender_options (id INT PRIMARY KEY NOT NULL, field_value TEXT COLLATE NOCASE)"
      << "INSERT INTO types_entity (id, entity_type) VALUES (1, 'orvouser'), (2, 'task'), (3, 'project'), (4, 'file'), (5, 'tag'), (6, 'timeEffort'), (7, 'mail')"
      << "INSERT INTO field_status_options (id, field_value) VALUES (1, 'aktiv'), (2, 'inaktiv'), (3, 'offen'), (4, 'abgeschlossen'), (5, 'in Planung'), (6, 'in Bearbeitung'), (7, 'zur Ansicht'), (8, 'pausiert')"
      << "INSERT INTO field_status_scopes_options (status_id, entity_type, weight) VALUES (3, 2, 1), (6, 2, 1), (8, 2, 1), (7, 2, 1), (4, 2, 1)"
      << "INSERT INTO field_priority_options (id, field_value) VALUES (1, 'niedrig'), (2, 'normal'), (3, 'hoch'), (4, 'kritisch')"
      << "INSERT INTO field_relative_options (id, field_value) VALUES (1, 'blocking'), (2, 'child'), (3, 'related'), (4, 'subscription'), (5, 'effort'), (6, 'meeting'), (7, 'event'), (8, 'notification'), (9, 'favorite'), (10, 'group')"
      << "INSERT INTO field_file_context (id, name) VALUES (1, 'avatarFull'), (2, 'avatarPortrait'), (3, 'avatarThumb'), (4, 'attachment'), (5, 'preview')"
      << QStringLiteral("INSERT INTO entity_data (entity_id, entity_type, creator, creationdate, guid) VALUES (1, 1, 1, '2015-03-01 08:00:00', '%1')").arg(adminGuid)
      << "INSERT INTO field_firstname_data (entity_id, field_value) VALUES (1, 'admin')"
      << "INSERT INTO field_lastname_data (entity_id, field_value) VALUES (1, 'admin')"
      << "INSERT INTO field_name_data (entity_id, field_value) VALUES (1, 'admin')";
    return s.join(QLatin1String(";\n"));
}

// Turns a copy of the current template back into version 57: undoes what version 58 added.
inline QString templateTo57()
{
    // The version is written last. If the DROP fails, run stops there and meta_info keeps its old
    // value.
    return QStringLiteral("DROP TABLE field_lastmodifiedtime_private_data;\n"
                          "UPDATE meta_info SET value = '57' WHERE property = 'dbVersion'");
}

// Turns a copy of the current template back into version 41, undoing versions 58 down to 42.
inline QString templateTo41()
{
    QStringList s;
    // The rights table is rebuilt through rights_copy to get the older column definitions; only
    // entity_id and field_value_id survive, and SELECT * relies on their order in the copy.
    // Dropping a table also drops its indexes, hence their creation afterwards. With foreign keys
    // enforced, a right still pointing at option 10 or 11 makes the script fail.
    // field_logintoken_data and field_lastmodifiedtime_data are recreated empty, so their rows are
    // lost.
    s << "DROP TABLE field_lastmodifiedtime_private_data"
      << "DELETE FROM field_file_context_options WHERE id = 5"
      << "DELETE FROM field_access_rights_options WHERE id IN (10, 11)"
      << "CREATE TABLE rights_copy AS SELECT entity_id, field_value_id FROM field_access_rights_data"
      << "DROP TABLE field_access_rights_data"
      << "CREATE TABLE field_access_rights_data (entity_id INT REFERENCES entity_data (entity_id) NOT NULL, field_value_id INT REFERENCES field_access_rights_options (id) NOT NULL)"
      << "INSERT INTO field_access_rights_data SELECT * FROM rights_copy"
      << "DROP TABLE rights_copy"
      << "CREATE INDEX FK_field_access_rights_data_entity_id ON field_access_rights_data (entity_id)"
      << "CREATE INDEX FK_field_access_rights_data_field_value_id ON field_access_rights_data (field_value_id)"
      << "CREATE UNIQUE INDEX UK_field_access_rights_data ON field_access_rights_data (entity_id, field_value_id)"
      << "DROP TABLE field_logintoken_data"
      << "CREATE TABLE field_logintoken_data (entity_id INTEGER NOT NULL UNIQUE REFERENCES entity_data (entity_id), field_value TEXT NOT NULL)"
      << "DROP TABLE field_external_id_data"
      << "DROP TABLE field_icon_data"
      << "DELETE FROM types_entity WHERE id IN (20, 21, 22, 23)"
      << "DROP TABLE field_lastmodifiedtime_data"
      << "CREATE TABLE field_lastmodifiedtime_data (entity_id INT, field_value TIMESTAMP)"
      << "CREATE UNIQUE INDEX UN_lastmodifiedtime_entity_index ON field_lastmodifiedtime_data (entity_id DESC)"
      << "CREATE INDEX FK_lastmodifiedtime_entity_idx ON field_lastmodifiedtime_data (entity_id DESC)"
      << "DROP TABLE field_contenthash_data"
      << "DROP TABLE cache_ical_data"
      << "DROP TABLE field_timezone_data"
      << "DROP TABLE field_publishtoken_data";
    // Each _data table stands before the _options table of the same name, so no data rows that
    // could point at an option remain when the options go.
    for (const char* table : {"field_action_data", "field_action_options", "field_transparent_data", "field_recurrence_data",
                              "field_class_data", "field_class_options", "field_trigger_data", "field_fullday_data",
                              "field_location_data", "field_expirydate_data", "field_invoice_number_template_data",
                              "field_paydate_data"})
        s << QStringLiteral("DROP TABLE %1").arg(QLatin1String(table));
    // sqlite_sequence keeps the highest id given out per AUTOINCREMENT table; with no row left, a
    // table created again under that name starts at 1. The type row is renamed in place, so it
    // keeps its id and entities of that type stay attached to it.
    s << "DELETE FROM sqlite_sequence WHERE name IN ('field_action_options', 'field_class_options')"
      << "UPDATE types_entity SET entity_type = 'payment' WHERE entity_type = 'calendar'";
    // Drops six triggers and two tables, for example trg_field_firstname_insert and
    // field_firstname_fts. The triggers go first because SQLite removes a table's triggers along
    // with the table, and a later DROP TRIGGER for one of them would fail.
    for (const char* name : {"firstname", "lastname"}) {
        for (const char* trigger : {"insert", "update", "delete"})
            s << QStringLiteral("DROP TRIGGER trg_field_%1_%2").arg(QLatin1String(name), QLatin1String(trigger));
        s << QStringLiteral("DROP TABLE field_%1_fts").arg(QLatin1String(name));
    }
    // Stays last, so that a script stopped halfway doesn't claim version 41.
    s << "UPDATE meta_info SET value = '41' WHERE property = 'dbVersion'";
    return s.join(QLatin1String(";\n"));
}

// Runs statements separated by ";" (none may contain one) on connection; the first failing
// statement's error text, or an empty text.
inline QString run(QSqlDatabase& connection, const QString& statements)
{
    QSqlQuery query(connection);
    // The split knows nothing of SQL quoting: a semicolon inside a string literal would cut the
    // statement in two. "A;\nB" yields "A" and "\nB", and trimming removes the line break.
    for (const QString& part : statements.split(QLatin1Char(';'))) {
        const QString statement = part.trimmed();
        // A trailing semicolon or blank text leaves an empty part, which is skipped and not
        // treated as a failure. An empty script therefore runs nothing and counts as success.
        if (statement.isEmpty())
            continue;
        // No transaction is opened here, so statements executed before the failing one stay in
        // effect unless the caller wraps the call in one and rolls back. The result starts with
        // the statement, which is not empty at this point, so a failure can't be mistaken for
        // success even if the driver gives no error text.
        if (!query.exec(statement))
            return statement + QLatin1String(": ") + query.lastError().text();
    }
    return QString();
}

} // namespace LegacySchema
