// The template account database compiled into the server: its file settings, layout, rows and
// the behaviour that server code relies on (uniqueness, full-text mirroring, affinities,
// counters). Every test works on its own fresh copy of the template.

#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

// Tests reach the connection by this name and not through a member, so init() and cleanup() can
// create and remove it around each test.
const QString kConnection = QStringLiteral("tst_schema");
// A path into the Qt resources of the executable. SQLite cannot open it there, which is why init()
// copies it to a real file.
const QString kTemplate = QStringLiteral(":/cfg/res/orvo.db3");

// Takes the list by value, so the caller's list keeps its order. Used where two lists must hold
// the same names but neither order means anything, such as the rows of sqlite_master.
QStringList sorted(QStringList list)
{
    std::sort(list.begin(), list.end());
    return list;
}

// Single-value tables by the declared type of field_value.
const QList<QPair<QString, QStringList>>& valueTablesByType()
{
    // The key is not just a label: valueTableDeclarations() compares it literally with type, " NOT
    // NULL" and " DEFAULT ..." put together from the table description. A new single-value table
    // belongs in the group with its exact declaration, in tableNames(), and in the counts of 67
    // that two tests check. The groups hold 43, 7, 1, 2, 4, 2, 4, 3 and 1 tables.
    static const QList<QPair<QString, QStringList>> groups = {
        {QStringLiteral("TEXT NOT NULL"),
         {QStringLiteral("field_bank_name_data"), QStringLiteral("field_bic_data"),
          QStringLiteral("field_city_data"), QStringLiteral("field_company_number_data"),
          QStringLiteral("field_contenthash_data"), QStringLiteral("field_country_data"),
          QStringLiteral("field_email_data"), QStringLiteral("field_explanation_data"),
          QStringLiteral("field_external_id_data"), QStringLiteral("field_filename_data"),
          QStringLiteral("field_filepath_data"), QStringLiteral("field_firm_data"),
          QStringLiteral("field_firstname_data"), QStringLiteral("field_iban_data"),
          QStringLiteral("field_icon_data"), QStringLiteral("field_invoice_number_data"),
          QStringLiteral("field_invoice_number_template_data"),
          QStringLiteral("field_invoice_reference_data"), QStringLiteral("field_lastname_data"),
          QStringLiteral("field_name_data"), QStringLiteral("field_number_templates_data"),
          QStringLiteral("field_offer_confirmation_data"),
          QStringLiteral("field_offer_validity_data"), QStringLiteral("field_password_data"),
          QStringLiteral("field_payment_terms_data"), QStringLiteral("field_phonenumber_data"),
          QStringLiteral("field_preamble_data"), QStringLiteral("field_publishtoken_data"),
          QStringLiteral("field_recurrence_data"), QStringLiteral("field_reg_number_data"),
          QStringLiteral("field_snapshot_content_data"), QStringLiteral("field_state_data"),
          QStringLiteral("field_status_history"), QStringLiteral("field_street_data"),
          QStringLiteral("field_street_suffix_data"), QStringLiteral("field_tax_number_data"),
          QStringLiteral("field_taxes_data"), QStringLiteral("field_template_content_data"),
          QStringLiteral("field_timezone_data"), QStringLiteral("field_trigger_data"),
          QStringLiteral("field_vat_number_data"), QStringLiteral("field_website_data"),
          QStringLiteral("field_zipcode_data")}},
        {QStringLiteral("TIMESTAMP NOT NULL"),
         {QStringLiteral("field_duedate_data"), QStringLiteral("field_expirydate_data"),
          QStringLiteral("field_finishdate_data"), QStringLiteral("field_issuedate_data"),
          QStringLiteral("field_paydate_data"), QStringLiteral("field_startdate_data"),
          QStringLiteral("field_startdateestimated_data")}},
        {QStringLiteral("TIMESTAMP DEFAULT NULL"), {QStringLiteral("field_finishdateestimated_data")}},
        {QStringLiteral("DATETIME NOT NULL"),
         {QStringLiteral("field_lastlogin_data"), QStringLiteral("field_lastlogout_data")}},
        {QStringLiteral("INT NOT NULL"),
         {QStringLiteral("field_color_data"), QStringLiteral("field_durationestimated_data"),
          QStringLiteral("field_estimated_effort_data"), QStringLiteral("field_valueunit_data")}},
        {QStringLiteral("INTEGER NOT NULL"),
         {QStringLiteral("field_archived_data"), QStringLiteral("field_invoice_id_data")}},
        {QStringLiteral("DOUBLE NOT NULL"),
         {QStringLiteral("field_discount_data"), QStringLiteral("field_interval_data"),
          QStringLiteral("field_quantity_data"), QStringLiteral("field_rate_data")}},
        {QStringLiteral("BOOLEAN NOT NULL"),
         {QStringLiteral("field_fullday_data"), QStringLiteral("field_private_data"),
          QStringLiteral("field_transparent_data")}},
        {QStringLiteral("STRING NOT NULL"), {QStringLiteral("field_location_data")}},
    };
    return groups;
}

// Single-value tables whose entity_id is declared INT rather than INTEGER.
const QStringList kIntEntityIdTables = {
    QStringLiteral("field_invoice_reference_data"), QStringLiteral("field_payment_terms_data"),
    QStringLiteral("field_status_history"), QStringLiteral("field_taxes_data"),
    QStringLiteral("field_issuedate_data"), QStringLiteral("field_invoice_id_data"),
    QStringLiteral("field_discount_data"), QStringLiteral("field_interval_data"),
    QStringLiteral("field_quantity_data"), QStringLiteral("field_rate_data"),
};

} // namespace

// The tests come in three groups: the layout of the file, the rows it ships with, and how the
// tables behave when written to. Qt Test calls init() and cleanup() around every data row, not
// just every function, so even two rows of one test cannot see each other's writes. All access
// goes through rows() for reading and exec() for writing, except where the id of an inserted row
// is needed.
class TestSchema : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before everything else; if it fails, Qt Test does not run the test functions.
    void initTestCase();
    void init();
    void cleanup();

    void fileSettings();
    void tableNames();
    void indexes();
    void triggers();
    void fullTextTables();
    void valueTableDeclarations();
    void declaredTypes_data();
    void declaredTypes();
    void nullableColumns();
    void oneValuePerEntity();

    void templateRows_data();
    void templateRows();
    void nothingElseInTemplate();
    void plansOfAFilledAccount_data();
    void plansOfAFilledAccount();
    void administrator();
    void autoincrementCounters();
    void nextIds_data();
    void nextIds();

    void secondValueIsRefused_data();
    void secondValueIsRefused();
    void fullTextFollowsValues_data();
    void fullTextFollowsValues();
    // Uses the same six names as the single-row test, so that a table added there is covered here
    // too.
    void fullTextFollowsStatementsOfManyRows_data() { fullTextFollowsValues_data(); }
    void fullTextFollowsStatementsOfManyRows();
    void nullValue_data();
    void nullValue();
    void storedType_data();
    void storedType();
    void entityTypeNamesIgnoreCase();
    void linksDifferingOnlyInContext();

private:
    // The second argument stops Qt from opening the connection on look-up. The returned handle
    // must not be stored: cleanup() removes the connection, and Qt warns about any handle still in
    // use then.
    static QSqlDatabase database() { return QSqlDatabase::database(kConnection, false); }
    // All rows of a statement, columns joined by "|", NULL as "NULL"; a failure yields the
    // single row "ERROR: <text>" so that a comparison prints it.
    static QStringList rows(const QString& sql, const QVariantList& values = {});
    // Empty on success, else the error text.
    static QString exec(const QString& sql, const QVariantList& values = {});
    // User tables: no SQLite table and no shadow table of the full-text module.
    static QStringList userTables();

    // Lives as long as the test object, while the database file inside it is replaced by init()
    // for each test.
    QTemporaryDir m_dir;
};

// Prepares, binds the values in order and flattens the result into strings so that whole results
// can be compared in one QCOMPARE. No rows give an empty list, which is what callers compare with
// to say "nothing found". The query is a local, so no open read remains when the caller goes on to
// write.
QStringList TestSchema::rows(const QString& sql, const QVariantList& values)
{
    QSqlQuery query(database());
    if (!query.prepare(sql))
        return {QStringLiteral("ERROR: ") + query.lastError().text()};
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        return {QStringLiteral("ERROR: ") + query.lastError().text()};
    QStringList result;
    while (query.next()) {
        QStringList fields;
        for (int i = 0; i < query.record().count(); ++i) {
            const QVariant value = query.value(i);
            // Keeps a NULL apart from an empty text, which stays empty between the bars.
            // administrator() depends on this for its empty date and guid.
            fields << (value.isNull() ? QStringLiteral("NULL") : value.toString());
        }
        result << fields.join(QLatin1Char('|'));
    }
    return result;
}

// Meant for statements whose rows nobody reads. Tests that expect a refusal look for a part of the
// returned text with contains(), because Qt joins the message of the database and that of the
// driver in it.
QString TestSchema::exec(const QString& sql, const QVariantList& values)
{
    QSqlQuery query(database());
    if (!query.prepare(sql))
        return query.lastError().text();
    for (const QVariant& value : values)
        query.addBindValue(value);
    return query.exec() ? QString() : query.lastError().text();
}

QStringList TestSchema::userTables()
{
    // In LIKE an underscore matches any character, so it is escaped to stand for itself; in GLOB
    // it is literal already. The last condition drops the shadow tables that FTS4 creates, such as
    // field_name_fts_content, but keeps field_name_fts itself, since nothing follows its "_fts".
    return rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                               "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                               "AND name NOT GLOB '*_fts_*' ORDER BY name"));
}

void TestSchema::initTestCase()
{
    // Checks the conditions shared by all tests once, so that a missing resource or driver gives
    // one clear failure instead of one per test.
    QVERIFY(m_dir.isValid());
    QVERIFY(QFile::exists(kTemplate));
    QVERIFY(QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")));
}

void TestSchema::init()
{
    // The same path is used for every test, so the old copy has to go first: QFile::copy() does
    // not overwrite an existing file. The -wal and -shm files must go as well, because SQLite
    // could otherwise apply a leftover log to the fresh copy. The result of remove() is ignored,
    // since on the first run there is nothing to delete.
    const QString path = m_dir.filePath(QStringLiteral("orvo.db3"));
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(path + suffix);
    QVERIFY(QFile::copy(kTemplate, path));
    // Copies of resources are read-only.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));

    // The local handle ends with this function; later code fetches the connection by name. The
    // file name has to be set before open().
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
    db.setDatabaseName(path);
    QVERIFY2(db.open(), qPrintable(db.lastError().text()));
}

void TestSchema::cleanup()
{
    // The handle returned by database() is a temporary that is gone at the end of this line. That
    // order matters, because removeDatabase() expects no live handle or query on the connection.
    database().close();
    QSqlDatabase::removeDatabase(kConnection);
}

void TestSchema::fileSettings()
{
    QCOMPARE(rows(QStringLiteral("PRAGMA journal_mode")), QStringList{QStringLiteral("wal")});
    QCOMPARE(rows(QStringLiteral("PRAGMA page_size")), QStringList{QStringLiteral("1024")});
    // The built-in version number stays at 0; the version of the layout is the dbVersion row in
    // meta_info, checked at the end of this test.
    QCOMPARE(rows(QStringLiteral("PRAGMA user_version")), QStringList{QStringLiteral("0")});
    QCOMPARE(rows(QStringLiteral("PRAGMA auto_vacuum")), QStringList{QStringLiteral("0")});
    QCOMPARE(rows(QStringLiteral("PRAGMA encoding")), QStringList{QStringLiteral("UTF-8")});
    QCOMPARE(rows(QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
    // The template rows satisfy every declared relation, although nothing enforces them.
    QCOMPARE(rows(QStringLiteral("PRAGMA foreign_key_check")), QStringList());
    // Selecting without a condition also proves that dbVersion is the only property in the
    // template.
    QCOMPARE(rows(QStringLiteral("SELECT property, value FROM meta_info")),
             QStringList{QStringLiteral("dbVersion|58")});
}

void TestSchema::tableNames()
{
    // The full set of user tables, grouped by purpose only for the reader, since both sides are
    // sorted before comparing. A table that is missing from the file and one that is not listed
    // here both fail the test.
    const QStringList expected = {
        // entities and the database
        QStringLiteral("entity_data"), QStringLiteral("types_entity"), QStringLiteral("meta_info"),
        QStringLiteral("cache_ical_data"),
        // single values
        QStringLiteral("field_bank_name_data"), QStringLiteral("field_bic_data"),
        QStringLiteral("field_city_data"), QStringLiteral("field_company_number_data"),
        QStringLiteral("field_contenthash_data"), QStringLiteral("field_country_data"),
        QStringLiteral("field_email_data"), QStringLiteral("field_explanation_data"),
        QStringLiteral("field_external_id_data"), QStringLiteral("field_filename_data"),
        QStringLiteral("field_filepath_data"), QStringLiteral("field_firm_data"),
        QStringLiteral("field_firstname_data"), QStringLiteral("field_iban_data"),
        QStringLiteral("field_icon_data"), QStringLiteral("field_invoice_number_data"),
        QStringLiteral("field_invoice_number_template_data"),
        QStringLiteral("field_invoice_reference_data"), QStringLiteral("field_lastname_data"),
        QStringLiteral("field_name_data"), QStringLiteral("field_number_templates_data"),
        QStringLiteral("field_offer_confirmation_data"), QStringLiteral("field_offer_validity_data"),
        QStringLiteral("field_password_data"), QStringLiteral("field_payment_terms_data"),
        QStringLiteral("field_phonenumber_data"), QStringLiteral("field_preamble_data"),
        QStringLiteral("field_publishtoken_data"), QStringLiteral("field_recurrence_data"),
        QStringLiteral("field_reg_number_data"), QStringLiteral("field_snapshot_content_data"),
        QStringLiteral("field_state_data"), QStringLiteral("field_status_history"),
        QStringLiteral("field_street_data"), QStringLiteral("field_street_suffix_data"),
        QStringLiteral("field_tax_number_data"), QStringLiteral("field_taxes_data"),
        QStringLiteral("field_template_content_data"), QStringLiteral("field_timezone_data"),
        QStringLiteral("field_trigger_data"), QStringLiteral("field_vat_number_data"),
        QStringLiteral("field_website_data"), QStringLiteral("field_zipcode_data"),
        QStringLiteral("field_duedate_data"), QStringLiteral("field_expirydate_data"),
        QStringLiteral("field_finishdate_data"), QStringLiteral("field_finishdateestimated_data"),
        QStringLiteral("field_issuedate_data"), QStringLiteral("field_paydate_data"),
        QStringLiteral("field_startdate_data"), QStringLiteral("field_startdateestimated_data"),
        QStringLiteral("field_lastlogin_data"), QStringLiteral("field_lastlogout_data"),
        QStringLiteral("field_color_data"), QStringLiteral("field_durationestimated_data"),
        QStringLiteral("field_estimated_effort_data"), QStringLiteral("field_valueunit_data"),
        QStringLiteral("field_archived_data"), QStringLiteral("field_invoice_id_data"),
        QStringLiteral("field_discount_data"), QStringLiteral("field_interval_data"),
        QStringLiteral("field_quantity_data"), QStringLiteral("field_rate_data"),
        QStringLiteral("field_fullday_data"), QStringLiteral("field_private_data"),
        QStringLiteral("field_transparent_data"), QStringLiteral("field_location_data"),
        // single choices
        QStringLiteral("field_action_data"), QStringLiteral("field_class_data"),
        QStringLiteral("field_priority_data"), QStringLiteral("field_status_data"),
        QStringLiteral("field_responsibleuser_data"), QStringLiteral("field_group_type_data"),
        QStringLiteral("field_template_type_data"), QStringLiteral("field_spawn_as_type"),
        // option lists
        QStringLiteral("field_access_rights_options"), QStringLiteral("field_action_options"),
        QStringLiteral("field_class_options"), QStringLiteral("field_file_context_options"),
        QStringLiteral("field_gender_options"), QStringLiteral("field_group_type_options"),
        QStringLiteral("field_priority_options"), QStringLiteral("field_relative_options"),
        QStringLiteral("field_status_options"), QStringLiteral("field_template_type_options"),
        // own layouts
        QStringLiteral("field_relative_data"), QStringLiteral("field_tag_data"),
        QStringLiteral("field_access_rights_data"), QStringLiteral("field_order_data"),
        QStringLiteral("field_file_data"), QStringLiteral("field_displayid_data"),
        QStringLiteral("field_lastmodifiedtime_data"),
        QStringLiteral("field_lastmodifiedtime_private_data"),
        QStringLiteral("field_logintoken_data"), QStringLiteral("field_mail_read"),
        QStringLiteral("field_settings_data"),
        // full text
        QStringLiteral("field_explanation_fts"), QStringLiteral("field_firm_fts"),
        QStringLiteral("field_firstname_fts"), QStringLiteral("field_invoice_number_fts"),
        QStringLiteral("field_lastname_fts"), QStringLiteral("field_name_fts"),
    };
    // Checks the list itself before the database: 4 + 67 + 8 + 10 + 11 + 6 = 106. An edit that
    // drops or doubles a line is reported here as a wrong count.
    QCOMPARE(expected.size(), 106);
    QCOMPARE(sorted(userTables()), sorted(expected));
}

void TestSchema::indexes()
{
    // Every named index as "name ON table (columns)" plus " UNIQUE"; the implicit indexes of
    // UNIQUE column constraints are checked by oneValuePerEntity.
    QStringList actual;
    // SQLite stores no SQL text for the indexes it makes for UNIQUE and PRIMARY KEY constraints,
    // so the last condition leaves only those created by name.
    const QStringList named = rows(QStringLiteral(
        "SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"));
    for (const QString& row : named) {
        const QString name = row.section(QLatin1Char('|'), 0, 0);
        // Takes everything after the first bar as the table name.
        const QString table = row.section(QLatin1Char('|'), 1);
        QStringList columns;
        // index_xinfo is used because index_info does not report the sort direction. It also lists
        // the row id that SQLite appends to an index; "key = 1" removes that. seqno gives the
        // order of the columns, which decides what searches an index can serve. The word desc is
        // quoted because it is an SQL keyword.
        for (const QString& column : rows(QStringLiteral("SELECT name, \"desc\" FROM pragma_index_xinfo(?) "
                                                         "WHERE key = 1 ORDER BY seqno"),
                                          {name})) {
            // Each row reads "name|0" or "name|1", the 1 meaning descending. For example
            // "entity_id|1" becomes "entity_id DESC".
            columns << column.section(QLatin1Char('|'), 0, 0)
                           + (column.endsWith(QLatin1String("|1")) ? QStringLiteral(" DESC") : QString());
        }
        // Uniqueness is a property that SQLite reports per table, not per index, so the list of
        // the table's indexes is filtered by name.
        const QStringList unique = rows(
            QStringLiteral("SELECT \"unique\" FROM pragma_index_list(?) WHERE name = ?"), {table, name});
        // The result has the form of the expected lines, for example "UN_setting_key ON
        // field_settings_data (entity_id, key) UNIQUE".
        actual << QStringLiteral("%1 ON %2 (%3)%4")
                      .arg(name, table, columns.join(QStringLiteral(", ")),
                           unique == QStringList{QStringLiteral("1")} ? QStringLiteral(" UNIQUE") : QString());
    }

    // Names are compared as they stand in the file, including irregular ones. A change of column
    // order, direction or uniqueness fails just like a missing index, because all of it is part of
    // the line.
    const QStringList expected = {
        QStringLiteral("GUID ON entity_data (guid)"),
        QStringLiteral("FK_entity_creator_idx ON entity_data (creator)"),
        QStringLiteral("IDX_entity_data_type ON entity_data (entity_type, deleted)"),
        QStringLiteral("types_entity_string_index ON types_entity (entity_type) UNIQUE"),

        QStringLiteral("IDX_field_bank_name_data ON field_bank_name_data (field_value)"),
        QStringLiteral("IDX_field_bic_data ON field_bic_data (field_value)"),
        QStringLiteral("IDX_field_city_data ON field_city_data (field_value)"),
        QStringLiteral("IDX_field_company_number_data ON field_company_number_data (field_value)"),
        QStringLiteral("IDX_field_contenthash_data ON field_contenthash_data (field_value)"),
        QStringLiteral("IDX_field_country_data ON field_country_data (field_value)"),
        QStringLiteral("IDX_field_email_data ON field_email_data (field_value)"),
        QStringLiteral("IDX_field_explanation_data ON field_explanation_data (field_value)"),
        QStringLiteral("IDX_field_external_id_data ON field_external_id_data (field_value)"),
        QStringLiteral("IDX_field_filename_data ON field_filename_data (field_value)"),
        QStringLiteral("IDX_field_filepath_data ON field_filepath_data (field_value)"),
        QStringLiteral("IDX_field_firm_data ON field_firm_data (field_value)"),
        QStringLiteral("IDX_field_firstname_data ON field_firstname_data (field_value)"),
        QStringLiteral("IDX_field_iban_data ON field_iban_data (field_value)"),
        QStringLiteral("IDX_field_icon_data ON field_icon_data (field_value)"),
        QStringLiteral("IDX_field_invoice_number_data ON field_invoice_number_data (field_value)"),
        QStringLiteral("IDX_field_invoice_number_template_data ON field_invoice_number_template_data (field_value)"),
        QStringLiteral("IDX_field_lastname_data ON field_lastname_data (field_value)"),
        QStringLiteral("IDX_field_name_data ON field_name_data (field_value)"),
        QStringLiteral("IDX_field_number_templates_data ON field_number_templates_data (field_value)"),
        QStringLiteral("IDX_field_offer_confirmation_field_value ON field_offer_confirmation_data (field_value)"),
        QStringLiteral("IDX_field_offer_validity_field_value ON field_offer_validity_data (field_value)"),
        QStringLiteral("IDX_field_password_data ON field_password_data (field_value)"),
        QStringLiteral("IDX_field_phonenumber_data ON field_phonenumber_data (field_value)"),
        QStringLiteral("IDX_field_preamble_field_value ON field_preamble_data (field_value)"),
        QStringLiteral("IDX_field_publishtoken_data ON field_publishtoken_data (field_value)"),
        QStringLiteral("IDX_field_recurrence_data ON field_recurrence_data (field_value)"),
        QStringLiteral("IDX_field_reg_number_data ON field_reg_number_data (field_value)"),
        QStringLiteral("IDX_field_snapshot_content_data ON field_snapshot_content_data (field_value)"),
        QStringLiteral("IDX_field_state_data ON field_state_data (field_value)"),
        QStringLiteral("IDX_field_status_history_field_value ON field_status_history (field_value)"),
        QStringLiteral("IDX_field_street_data ON field_street_data (field_value)"),
        QStringLiteral("IDX_field_street_suffix_data ON field_street_suffix_data (field_value)"),
        QStringLiteral("IDX_field_tax_number_data ON field_tax_number_data (field_value)"),
        QStringLiteral("IDX_field_template_content_data ON field_template_content_data (field_value)"),
        QStringLiteral("IDX_field_timezone_data ON field_timezone_data (field_value)"),
        QStringLiteral("IDX_field_trigger_data ON field_trigger_data (field_value)"),
        QStringLiteral("IDX_field_vat_number_data ON field_vat_number_data (field_value)"),
        QStringLiteral("IDX_field_website_data ON field_website_data (field_value)"),
        QStringLiteral("IDX_field_zipcode_data ON field_zipcode_data (field_value)"),
        QStringLiteral("IDX_field_duedate_data ON field_duedate_data (field_value)"),
        QStringLiteral("IDX_field_expirydate_data ON field_expirydate_data (field_value)"),
        QStringLiteral("IDX_field_finishdate_data ON field_finishdate_data (field_value)"),
        QStringLiteral("IDX_field_finishdateestimated_data ON field_finishdateestimated_data (field_value)"),
        QStringLiteral("IDX_issuedate_field_value ON field_issuedate_data (field_value)"),
        QStringLiteral("IDX_field_paydate_data ON field_paydate_data (field_value)"),
        QStringLiteral("IDX_field_startdate_data ON field_startdate_data (field_value)"),
        QStringLiteral("IDX_field_startdateestimated_data ON field_startdateestimated_data (field_value)"),
        QStringLiteral("IDX_field_lastlogin_data ON field_lastlogin_data (field_value)"),
        QStringLiteral("IDX_field_lastlogout_data ON field_lastlogout_data (field_value)"),
        QStringLiteral("IDX_field_color_data ON field_color_data (field_value)"),
        QStringLiteral("IDX_field_durationestimated_data ON field_durationestimated_data (field_value)"),
        QStringLiteral("IDX_field_estimated_effort_data ON field_estimated_effort_data (field_value)"),
        QStringLiteral("IDX_field_valueunit_data ON field_valueunit_data (field_value)"),
        QStringLiteral("IDX_field_archived_data ON field_archived_data (field_value)"),
        QStringLiteral("IDX_invoice_id_data_field_value ON field_invoice_id_data (field_value)"),
        QStringLiteral("IDX_invoice_id_data ON field_invoice_id_data (entity_id, field_value) UNIQUE"),
        QStringLiteral("IDX_field_fullday_data ON field_fullday_data (field_value)"),
        QStringLiteral("IDX_field_private_data ON field_private_data (field_value)"),
        QStringLiteral("IDX_field_transparent_data ON field_transparent_data (field_value)"),
        QStringLiteral("IDX_field_location_data ON field_location_data (field_value)"),

        QStringLiteral("IDX_field_action_data ON field_action_data (field_value_id)"),
        QStringLiteral("IDX_field_class_data ON field_class_data (field_value_id)"),
        QStringLiteral("IDX_field_priority_data ON field_priority_data (field_value_id)"),
        QStringLiteral("IDX_field_status_data ON field_status_data (field_value_id)"),
        QStringLiteral("IDX_field_responsibleuser_data ON field_responsibleuser_data (field_value_id)"),
        QStringLiteral("FK_field_group_type_data_entity_id ON field_group_type_data (entity_id) UNIQUE"),
        QStringLiteral("FK_field_group_type_data_field_value_id ON field_group_type_data (field_value_id)"),
        QStringLiteral("UK_field_group_type_data ON field_group_type_data (entity_id, field_value_id) UNIQUE"),
        QStringLiteral("IDX_field_template_type_data ON field_template_type_data (field_value)"),
        QStringLiteral("UN_field_template_type ON field_template_type_data (entity_id, field_value) UNIQUE"),

        QStringLiteral("IDX_field_access_rights_options_field_value ON field_access_rights_options (field_value) UNIQUE"),
        QStringLiteral("field_action_options_value ON field_action_options (field_value) UNIQUE"),
        QStringLiteral("field_class_options_value ON field_class_options (field_value) UNIQUE"),
        QStringLiteral("field_file_context_string_index ON field_file_context_options (name)"),
        QStringLiteral("field_group_type_options_value ON field_group_type_options (field_value) UNIQUE"),
        QStringLiteral("IDX_field_priority_options ON field_priority_options (field_value)"),
        QStringLiteral("IDX_priority_field_value ON field_priority_options (field_value)"),
        QStringLiteral("IDX_field_relative_options ON field_relative_options (field_value)"),
        QStringLiteral("IDX_field_status_options ON field_status_options (field_value)"),
        QStringLiteral("IDX_field_template_type_options ON field_template_type_options (field_value)"),

        QStringLiteral("EntityOption ON field_relative_data (field_option_id DESC, entity_id DESC)"),
        QStringLiteral("ValueOption ON field_relative_data (field_option_id DESC, field_value_id DESC)"),
        QStringLiteral("UN_field_relative_data ON field_relative_data "
                       "(entity_id DESC, field_option_id DESC, field_value_id DESC, field_context_id DESC) UNIQUE"),
        QStringLiteral("IDX_field_tag_data_entity_id ON field_tag_data (entity_id)"),
        QStringLiteral("IDX_field_tag_data_field_value_id ON field_tag_data (field_value_id)"),
        QStringLiteral("UN_field_tag_data ON field_tag_data (entity_id, field_value_id) UNIQUE"),
        QStringLiteral("FK_field_access_rights_data_entity_id ON field_access_rights_data (entity_id)"),
        QStringLiteral("FK_field_access_rights_data_field_value_id ON field_access_rights_data (field_value_id)"),
        QStringLiteral("UK_field_access_rights_data ON field_access_rights_data "
                       "(entity_id, field_value_id, field_context_id) UNIQUE"),
        QStringLiteral("field_order_data_entity_id ON field_order_data "
                       "(entity_id, field_context_id, field_subcontext_id, field_relative_option_id) UNIQUE"),
        // Orderings are read and replaced by their owner.
        QStringLiteral("IDX_field_order_data_context ON field_order_data "
                       "(field_context_id, field_relative_option_id, field_subcontext_id)"),
        QStringLiteral("FK_filed_field_entity_idx ON field_file_data (entity_id DESC)"),
        QStringLiteral("FK_filed_value_id_idx ON field_file_data (field_value_id DESC)"),
        QStringLiteral("Schl\u00fcssel_3 ON field_file_data (entity_id DESC, field_value_id DESC, field_index DESC) UNIQUE"),
        QStringLiteral("FK_display_id ON field_displayid_data (entity_id)"),
        QStringLiteral("UN_displayid_data ON field_displayid_data (entity_id, display_id) UNIQUE"),
        QStringLiteral("FK_lastmodifiedtime_entity_idx ON field_lastmodifiedtime_data (entity_id DESC)"),
        QStringLiteral("UN_lastmodifiedtime_entity_index ON field_lastmodifiedtime_data (entity_id DESC) UNIQUE"),
        QStringLiteral("UN_lastmodifiedtime_private ON field_lastmodifiedtime_private_data (entity_id, writer_id) UNIQUE"),
        QStringLiteral("UN_mail_user_read ON field_mail_read (mail_id, user_id) UNIQUE"),
        QStringLiteral("FK_setting_entity_id ON field_settings_data (entity_id)"),
        QStringLiteral("IDX_settings_key ON field_settings_data (key)"),
        QStringLiteral("UN_setting_key ON field_settings_data (entity_id, key) UNIQUE"),
    };
    // Guards the list above against a lost or doubled line before the file is compared with it.
    QCOMPARE(expected.size(), 108);
    QCOMPARE(sorted(actual), sorted(expected));
}

void TestSchema::triggers()
{
    // The expected names are generated, because the mirrored tables follow one pattern: for "name"
    // and "insert" this gives "trg_field_name_insert ON field_name_data".
    QStringList expected;
    for (const QString& name : {QStringLiteral("explanation"), QStringLiteral("firm"), QStringLiteral("firstname"),
                               QStringLiteral("invoice_number"), QStringLiteral("lastname"), QStringLiteral("name")}) {
        for (const QString& event : {QStringLiteral("insert"), QStringLiteral("update"), QStringLiteral("delete")})
            expected << QStringLiteral("trg_field_%1_%2 ON field_%1_data").arg(name, event);
    }
    // Six mirrored tables with three events each: 6 * 3 = 18.
    QCOMPARE(expected.size(), 18);
    // Only names and tables are compared here. What the triggers do is covered by
    // fullTextFollowsValues() and fullTextFollowsStatementsOfManyRows().
    const QStringList actual = rows(QStringLiteral(
        "SELECT name || ' ON ' || tbl_name FROM sqlite_master WHERE type = 'trigger'"));
    QCOMPARE(sorted(actual), sorted(expected));

    // The update triggers react to the value column only.
    QCOMPARE(rows(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'trigger' "
                                 "AND name LIKE '%\\_update' ESCAPE '\\' "
                                 "AND sql LIKE '%AFTER UPDATE OF field_value ON%'")),
             QStringList{QStringLiteral("6")});
}

// Compares the stored CREATE statement as text, because the module and its arguments are not
// visible in the column description. The comparison is therefore sensitive to spacing and to any
// added FTS4 option.
void TestSchema::fullTextTables()
{
    QStringList expected;
    for (const QString& name : {QStringLiteral("explanation"), QStringLiteral("firm"), QStringLiteral("firstname"),
                               QStringLiteral("invoice_number"), QStringLiteral("lastname"), QStringLiteral("name")}) {
        expected << QStringLiteral("CREATE VIRTUAL TABLE field_%1_fts USING fts4(entity_id, field_value)").arg(name);
    }
    // The shadow tables are ordinary tables, so asking for CREATE VIRTUAL TABLE leaves them out.
    const QStringList actual = rows(QStringLiteral(
        "SELECT sql FROM sqlite_master WHERE type = 'table' AND sql LIKE 'CREATE VIRTUAL TABLE%'"));
    QCOMPARE(sorted(actual), sorted(expected));
}

void TestSchema::valueTableDeclarations()
{
    // Every single-value table has exactly the two columns, with the declared types that decide
    // the affinity of stored values.
    QStringList expected;
    // Both lists are filled in the same loop, so line n of one always belongs to line n of the
    // other and no sorting is needed.
    QStringList actual;
    for (const auto& group : valueTablesByType()) {
        for (const QString& table : group.second) {
            // INT and INTEGER give the same affinity, but they are different declarations and
            // SQLite reports them as written, so the exceptions are kept in a list of their own.
            const QString entityType =
                kIntEntityIdTables.contains(table) ? QStringLiteral("INT") : QStringLiteral("INTEGER");
            expected << QStringLiteral("%1: entity_id %2 NOT NULL, field_value %3").arg(table, entityType, group.first);

            // Rebuilds the declaration from the table description. Joining text with NULL gives
            // NULL in SQL, so a column without a default falls through ifnull() to an empty
            // string. For field_rate_data the two rows are "entity_id INT NOT NULL" and
            // "field_value DOUBLE NOT NULL".
            const QStringList columns = rows(
                QStringLiteral("SELECT name || ' ' || type || CASE WHEN \"notnull\" THEN ' NOT NULL' ELSE '' END "
                               "|| ifnull(' DEFAULT ' || dflt_value, '') FROM pragma_table_info(?) ORDER BY cid"),
                {table});
            // All columns are joined, so an additional third column changes the line and fails the
            // test. An unknown table gives an empty description and fails as well.
            actual << table + QStringLiteral(": ") + columns.join(QStringLiteral(", "));
        }
    }
    // The same 67 tables that oneValuePerEntity() counts; both numbers have to change together
    // with the groups.
    QCOMPARE(expected.size(), 67);
    QCOMPARE(actual, expected);
}

// Samples of columns whose declaration is unusual or matters to the stored values, in addition to
// the complete check of the single-value tables. The test runs once per row with a fresh copy.
void TestSchema::declaredTypes_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    // type, not-null flag and default as SQLite reports them ("none" for no default)
    QTest::addColumn<QString>("expected");

    // Builds the tag from table and column, so a failure names the column, for example
    // "entity_data.guid".
    auto row = [](const char* table, const char* column, const char* expected) {
        QTest::addRow("%s.%s", table, column) << QString::fromLatin1(table) << QString::fromLatin1(column)
                                              << QString::fromLatin1(expected);
    };
    row("entity_data", "entity_id", "INTEGER|1|none");
    row("entity_data", "entity_type", "INT|1|none");
    row("entity_data", "creationdate", "TIMESTAMP|1|none");
    row("entity_data", "guid", "VARCHAR (45)|1|none");
    // A default of 0 lets an insert leave out the deleted flag, as the inserts in nextIds() do.
    row("entity_data", "deleted", "SMALLINT|1|0");
    row("types_entity", "entity_type", "VARCHAR (60)|1|none");
    row("meta_info", "property", "TEXT|0|none");
    row("cache_ical_data", "field_time", "TIMESTAMP|1|none");
    // STRING is not a type name SQLite knows. By its rules for declared types such a column gets
    // numeric affinity, so text that looks like a number is converted; storedType() shows the
    // effect.
    row("field_location_data", "field_value", "STRING|1|none");
    row("field_rate_data", "entity_id", "INT|1|none");
    // An explicit DEFAULT NULL is reported as the text NULL and is therefore different from
    // "none", which means that no default was declared.
    row("field_finishdateestimated_data", "field_value", "TIMESTAMP|0|NULL");
    row("field_access_rights_options", "field_value", "STRING|1|none");
    row("field_group_type_options", "field_value", "STRING|1|none");
    row("field_file_context_options", "id", "INT|1|none");
    row("field_gender_options", "field_value", "TEXT|0|none");
    row("field_group_type_data", "field_value_id", "INT|1|none");
    row("field_template_type_data", "field_value", "INTEGER|1|none");
    row("field_spawn_as_type", "entity_type", "INTEGER|0|none");
    row("field_relative_data", "field_option_id", "INT|1|none");
    row("field_relative_data", "field_context_id", "INT|1|none");
    row("field_access_rights_data", "field_context_id", "INT|0|NULL");
    row("field_order_data", "entity_id", "INTEGER|1|0");
    row("field_order_data", "field_subcontext_id", "INTEGER|1|0");
    row("field_file_data", "field_index", "INT|0|NULL");
    row("field_displayid_data", "entity_id", "INT|0|NULL");
    row("field_displayid_data", "display_id", "INTEGER|1|none");
    row("field_lastmodifiedtime_data", "writer_id", "INTEGER|0|none");
    row("field_logintoken_data", "expiry", "TIMESTAMP|0|none");
    row("field_mail_read", "field_value", "INT|1|0");
    row("field_settings_data", "key", "TEXT|1|none");
}

void TestSchema::declaredTypes()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, expected);
    // ifnull() turns a missing default into "none", because rows() would print a real NULL as
    // "NULL" and make it look like a declared DEFAULT NULL. If the table or column does not exist,
    // the result is empty and the comparison fails.
    QCOMPARE(rows(QStringLiteral("SELECT type, \"notnull\", ifnull(dflt_value, 'none') FROM pragma_table_info(?) "
                                 "WHERE name = ?"),
                  {table, column}),
             QStringList{expected});
}

void TestSchema::nullableColumns()
{
    // "Every value is NOT NULL" holds everywhere but in these columns.
    QStringList actual;
    // Walks the tables found in the file rather than a fixed list, so a new table with a nullable
    // column is noticed without anyone adding it here.
    for (const QString& table : userTables()) {
        // Columns of a full-text table carry no constraints, so they would all be reported as
        // nullable.
        if (table.endsWith(QLatin1String("_fts")))
            continue;
        // Only a declared NOT NULL counts. A primary key column without those words would also
        // appear here.
        for (const QString& column :
             rows(QStringLiteral("SELECT name FROM pragma_table_info(?) WHERE \"notnull\" = 0"), {table}))
            actual << table + QLatin1Char('.') + column;
    }
    // Allowing NULL in a further column means extending this list on purpose. nullValue() shows
    // the effect for field_finishdateestimated_data.
    const QStringList expected = {
        QStringLiteral("meta_info.property"),
        QStringLiteral("meta_info.value"),
        QStringLiteral("field_finishdateestimated_data.field_value"),
        QStringLiteral("field_gender_options.field_value"),
        QStringLiteral("field_spawn_as_type.entity_type"),
        QStringLiteral("field_access_rights_data.field_context_id"),
        QStringLiteral("field_file_data.entity_id"),
        QStringLiteral("field_file_data.field_value_id"),
        QStringLiteral("field_file_data.field_index"),
        QStringLiteral("field_file_data.field_context"),
        QStringLiteral("field_displayid_data.entity_id"),
        QStringLiteral("field_lastmodifiedtime_data.writer_id"),
        QStringLiteral("field_logintoken_data.expiry"),
    };
    QCOMPARE(sorted(actual), sorted(expected));
}

void TestSchema::oneValuePerEntity()
{
    // A table keyed by entity_id needs a unique index on entity_id alone, or INSERT OR REPLACE
    // piles up rows instead of replacing them.
    const QStringList severalRowsPerEntity = {
        QStringLiteral("entity_data"), // entity_id is the row id
        QStringLiteral("field_tag_data"),
        QStringLiteral("field_template_type_data"),
        QStringLiteral("field_relative_data"),
        QStringLiteral("field_access_rights_data"),
        QStringLiteral("field_order_data"),
        QStringLiteral("field_file_data"),
        QStringLiteral("field_displayid_data"),
        QStringLiteral("field_lastmodifiedtime_private_data"),
        QStringLiteral("field_settings_data"),
    };
    QStringList missing;
    // Counts the tables that were really examined. Without it, a filter that skipped too much
    // would leave "missing" empty and the test would pass for nothing.
    int checked = 0;
    for (const QString& table : userTables()) {
        if (table.endsWith(QLatin1String("_fts")) || severalRowsPerEntity.contains(table))
            continue;
        // Tables without an entity_id column, such as the option lists, have no entity to be
        // unique for.
        if (rows(QStringLiteral("SELECT 1 FROM pragma_table_info(?) WHERE name = 'entity_id'"), {table}).isEmpty())
            continue;
        ++checked;
        bool found = false;
        // index_list also reports the implicit indexes of UNIQUE constraints, which indexes()
        // leaves out.
        for (const QString& index :
             rows(QStringLiteral("SELECT name FROM pragma_index_list(?) WHERE \"unique\" = 1"), {table})) {
            // The whole column list has to equal entity_id. A unique index over (entity_id,
            // field_value) does not count, because it still permits two different values for one
            // entity.
            if (rows(QStringLiteral("SELECT name FROM pragma_index_info(?)"), {index})
                == QStringList{QStringLiteral("entity_id")})
                found = true;
        }
        if (!found)
            missing << table;
    }
    QCOMPARE(missing, QStringList());
    // 67 single-value tables, 7 single-choice tables, the iCalendar cache, modification time
    // and login token.
    QCOMPARE(checked, 67 + 7 + 3);
}

// The ids are checked along with the names because other tables store only the number: the plan
// tests below, for instance, select tags with entity_type 5 and boards with 22. Renumbering would
// silently change the meaning of existing rows.
void TestSchema::templateRows_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");

    // Covers the option tables that have the columns id and field_value; the table name serves as
    // both the tag and the source of the query.
    auto options = [](const char* table, const QStringList& expected) {
        QTest::newRow(table) << QStringLiteral("SELECT id, field_value FROM %1 ORDER BY id").arg(QLatin1String(table))
                             << expected;
    };
    // Written out because its name column is called entity_type, so the helper does not fit.
    QTest::newRow("types_entity")
        << QStringLiteral("SELECT id, entity_type FROM types_entity ORDER BY id")
        << QStringList{QStringLiteral("1|user"), QStringLiteral("2|task"), QStringLiteral("3|project"),
                       QStringLiteral("4|file"), QStringLiteral("5|tag"), QStringLiteral("6|timeEffort"),
                       QStringLiteral("7|mail"), QStringLiteral("8|action"), QStringLiteral("9|event"),
                       QStringLiteral("10|note"), QStringLiteral("11|group"), QStringLiteral("12|template"),
                       QStringLiteral("13|invoice"), QStringLiteral("14|offer"), QStringLiteral("15|lineItem"),
                       QStringLiteral("16|customer"), QStringLiteral("17|snapshot"), QStringLiteral("18|business"),
                       QStringLiteral("19|calendar"), QStringLiteral("20|alarm"), QStringLiteral("21|publish"),
                       QStringLiteral("22|board"), QStringLiteral("23|boardColumn")};
    options("field_relative_options",
            {QStringLiteral("1|blocking"), QStringLiteral("2|child"), QStringLiteral("3|related"),
             QStringLiteral("4|subscription"), QStringLiteral("5|effort"), QStringLiteral("6|meeting"),
             QStringLiteral("7|event"), QStringLiteral("8|notification"), QStringLiteral("9|favorite"),
             QStringLiteral("10|group"), QStringLiteral("11|initiation"), QStringLiteral("12|planning"),
             QStringLiteral("13|implementation"), QStringLiteral("14|controlling"), QStringLiteral("15|closing"),
             QStringLiteral("16|begin"), QStringLiteral("17|end"), QStringLiteral("18|branch")});
    options("field_status_options",
            {QStringLiteral("1|active"), QStringLiteral("2|inactive"), QStringLiteral("3|open"),
             QStringLiteral("4|closed"), QStringLiteral("5|planned"), QStringLiteral("6|pending"),
             QStringLiteral("7|review"), QStringLiteral("8|paused"), QStringLiteral("9|deferred"),
             QStringLiteral("10|deprecated"), QStringLiteral("11|rejected"), QStringLiteral("12|overdue"),
             QStringLiteral("13|paid"), QStringLiteral("14|uncollectable"), QStringLiteral("15|commissioned")});
    options("field_priority_options",
            {QStringLiteral("1|low"), QStringLiteral("2|normal"), QStringLiteral("3|high"),
             QStringLiteral("4|critical")});
    // There is no id 7. The gap is part of the template, and nextIds() checks that it is not
    // reused.
    options("field_access_rights_options",
            {QStringLiteral("1|write_project"), QStringLiteral("2|write_task"), QStringLiteral("3|write_user"),
             QStringLiteral("4|write_tags"), QStringLiteral("5|write_groups"), QStringLiteral("6|write_invoice"),
             QStringLiteral("8|write_template"), QStringLiteral("9|login"), QStringLiteral("10|read_context"),
             QStringLiteral("11|write_context")});
    options("field_group_type_options",
            {QStringLiteral("1|role"), QStringLiteral("2|implicit"), QStringLiteral("3|chat")});
    options("field_action_options", {QStringLiteral("1|display"), QStringLiteral("2|email")});
    options("field_class_options",
            {QStringLiteral("1|confidential"), QStringLiteral("2|private"), QStringLiteral("3|public"),
             QStringLiteral("4|allProjects"), QStringLiteral("5|currentUser")});
    options("field_template_type_options", {QStringLiteral("1|invoice")});
    // The table exists but is empty, so the expected list is empty too.
    options("field_gender_options", {});
    // Another table that the helper does not fit: the text is in a column called name.
    QTest::newRow("field_file_context_options")
        << QStringLiteral("SELECT id, name FROM field_file_context_options ORDER BY id")
        << QStringList{QStringLiteral("1|avatarFull"), QStringLiteral("2|avatarPortrait"),
                       QStringLiteral("3|avatarThumb"), QStringLiteral("4|attachment"), QStringLiteral("5|preview")};
}

void TestSchema::templateRows()
{
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    // The queries sort by id, so the lists are compared in order and without sorting.
    QCOMPARE(rows(query), expected);
}

// Complements templateRows(), which looks only at tables it names: here every table that has rows
// must be listed with its exact count.
void TestSchema::nothingElseInTemplate()
{
    QStringList actual;
    for (const QString& table : userTables()) {
        // The name is put into the statement as a quoted identifier, since SQL cannot bind a table
        // name as a value.
        const QStringList count = rows(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table));
        // Anything but a plain 0 is recorded, including an error text, so a table that cannot be
        // read also fails the comparison and shows why.
        if (count != QStringList{QStringLiteral("0")})
            actual << table + QLatin1Char('=') + count.join(QLatin1Char(','));
    }
    // The rows outside the option lists and meta_info belong to the one entity that
    // administrator() describes. Its three names appear twice, once in the value table and once in
    // the full text.
    const QStringList expected = {
        QStringLiteral("entity_data=1"),
        QStringLiteral("field_access_rights_options=10"),
        QStringLiteral("field_action_options=2"),
        QStringLiteral("field_archived_data=1"),
        QStringLiteral("field_class_options=5"),
        QStringLiteral("field_file_context_options=5"),
        QStringLiteral("field_firstname_data=1"),
        QStringLiteral("field_firstname_fts=1"),
        QStringLiteral("field_group_type_options=3"),
        QStringLiteral("field_lastname_data=1"),
        QStringLiteral("field_lastname_fts=1"),
        QStringLiteral("field_name_data=1"),
        QStringLiteral("field_name_fts=1"),
        QStringLiteral("field_priority_options=4"),
        QStringLiteral("field_relative_options=18"),
        QStringLiteral("field_status_options=15"),
        QStringLiteral("field_template_type_options=1"),
        QStringLiteral("meta_info=1"),
        QStringLiteral("types_entity=23"),
    };
    QCOMPARE(sorted(actual), sorted(expected));
}

// The statistics the template carries for entity_data decide which index SQLite takes in a new
// account, before any analysis: a list of one type walks the type index, while a look-up by guid
// or a join from a name keeps its narrower index and does not walk every object of the type.
// The account is filled first (tags, boards and tasks, some deleted), as the statistics claim.
void TestSchema::plansOfAFilledAccount_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");
    // The tag describes the kind of look-up, followed by the statement and the plan expected for
    // it.
    const auto row = [](const char* tag, const char* sql, const char* expected) {
        QTest::newRow(tag) << QString::fromLatin1(sql) << QString::fromLatin1(expected);
    };
    // Both conditions are answered by the two columns of the index, so SQLite reads only the
    // boards that are not deleted.
    row("boards", "SELECT guid FROM entity_data WHERE entity_type = 22 AND deleted = 0",
        "SEARCH entity_data USING INDEX IDX_entity_data_type (entity_type=? AND deleted=?)");
    // The steps of a plan are joined with "; " from the outer loop to the inner one: first the
    // tags, then the name of each through the implicit unique index on entity_id.
    row("tags with names",
        "SELECT e.guid, n.field_value FROM entity_data AS e JOIN field_name_data AS n ON n.entity_id = e.entity_id"
        " WHERE e.entity_type = 5 AND e.deleted = 0",
        "SEARCH e USING INDEX IDX_entity_data_type (entity_type=? AND deleted=?)"
        "; SEARCH n USING INDEX sqlite_autoindex_field_name_data_1 (entity_id=?)");
    // The statistics promise about one row per guid but 50000 per type, so the guid index is
    // preferred although the type is given as well.
    row("guid of a type", "SELECT 1 FROM entity_data WHERE guid = 'g7' AND entity_type = 5 AND deleted = 0",
        "SEARCH entity_data USING INDEX GUID (guid=?)");
    // Starts from the name and fetches each matching entity by its row id; type and deleted flag
    // are then tested on that single row.
    row("name of a type",
        "SELECT e.guid FROM entity_data AS e JOIN field_name_data AS n ON n.entity_id = e.entity_id"
        " WHERE n.field_value = 'name 7' AND e.entity_type = 5 AND e.deleted = 0",
        "SEARCH n USING INDEX IDX_field_name_data (field_value=?)"
        "; SEARCH e USING INTEGER PRIMARY KEY (rowid=?)");
    // About 10000 rows per creator against 50000 per type make the creator index the cheaper
    // choice.
    row("created by one user", "SELECT guid FROM entity_data WHERE creator = 7 AND entity_type = 7 AND deleted = 0",
        "SEARCH entity_data USING INDEX FK_entity_creator_idx (creator=?)");
    // The unique index holds entity_id and field_value_id, which is all the join needs from
    // field_tag_data, so the table itself is not read. That is what COVERING means in the plan.
    row("tags of an object",
        "SELECT tag.guid FROM field_tag_data JOIN entity_data AS tag ON tag.entity_id = field_tag_data.field_value_id"
        " WHERE field_tag_data.entity_id = 9 AND tag.entity_type = 5 AND tag.deleted = 0",
        "SEARCH field_tag_data USING COVERING INDEX UN_field_tag_data (entity_id=?)"
        "; SEARCH tag USING INTEGER PRIMARY KEY (rowid=?)");
}

void TestSchema::plansOfAFilledAccount()
{
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    // The first number is the assumed count of rows, the following ones the average count of rows
    // that share the first column, the first two columns and so on. All plans expected above
    // depend on these figures, so they are checked first; a changed figure then shows up here
    // rather than as a puzzling plan.
    QCOMPARE(rows(QStringLiteral("SELECT tbl, idx, stat FROM sqlite_stat1 ORDER BY idx")),
             QStringList({QStringLiteral("entity_data|FK_entity_creator_idx|1000000 10000"),
                          QStringLiteral("entity_data|GUID|1000000 1"),
                          QStringLiteral("entity_data|IDX_entity_data_type|1000000 50000 50000")}));
    // Adds 3000 entities: 300 boards (i ends in 0), 300 tasks (i ends in 1) and 2400 tags.
    // Creators run from 1 to 3, and every 97th row is marked deleted, 30 in all. No ANALYZE
    // follows, so the planner keeps working with the figures of the template.
    QCOMPARE(exec(QStringLiteral(
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)"
                 " INSERT INTO entity_data (entity_type, creator, creationdate, guid, deleted)"
                 " SELECT CASE WHEN i % 10 = 0 THEN 22 WHEN i % 10 = 1 THEN 2 ELSE 5 END, 1 + i % 3,"
                 " '2024-01-01 00:00:00', 'g' || i, i % 97 = 0 FROM n")),
             QString());
    // Entity 1 is left out because it already has a name, and a second one would break the unique
    // constraint and fail the whole statement.
    QCOMPARE(exec(QStringLiteral("INSERT INTO field_name_data (entity_id, field_value)"
                                 " SELECT entity_id, 'name ' || entity_id FROM entity_data WHERE entity_id > 1")),
             QString());
    // Each step's row is "id|parent|unused|detail": the details alone, in order.
    static const QRegularExpression position(QStringLiteral("^\\d+\\|\\d+\\|\\d+\\|"));
    // EXPLAIN QUERY PLAN describes the statement without running it, so its literals need no
    // matching rows: creator 7 does not exist in the data. Removing the leading numbers matters
    // because they are internal to SQLite and may differ between its versions.
    QCOMPARE(rows(QStringLiteral("EXPLAIN QUERY PLAN ") + sql).replaceInStrings(position, QString()).join(QLatin1String("; ")),
             expected);
}

// The template contains one entity, number 1, of type user and recorded as its own creator.
void TestSchema::administrator()
{
    // typeof() proves that date and guid are empty texts and not NULL. In the expected row they
    // are the empty places after each "text".
    QCOMPARE(rows(QStringLiteral("SELECT entity_id, entity_type, creator, typeof(creationdate), creationdate, "
                                 "typeof(guid), guid, deleted FROM entity_data")),
             QStringList{QStringLiteral("1|1|1|text||text||0")});
    for (const QString& name : {QStringLiteral("firstname"), QStringLiteral("lastname"), QStringLiteral("name")}) {
        QCOMPARE(rows(QStringLiteral("SELECT entity_id, field_value FROM field_%1_data").arg(name)),
                 QStringList{QStringLiteral("1|admin")});
        // A search with MATCH uses the word index, so this shows that the template's full text is
        // really searchable and not merely that the rows exist.
        QCOMPARE(rows(QStringLiteral("SELECT entity_id, field_value FROM field_%1_fts WHERE field_%1_fts MATCH 'admin'")
                          .arg(name)),
                 QStringList{QStringLiteral("1|admin")});
    }
    // The stored type is checked along with the value, so a text "0" would not pass.
    QCOMPARE(rows(QStringLiteral("SELECT entity_id, typeof(field_value), field_value FROM field_archived_data")),
             QStringList{QStringLiteral("1|integer|0")});
}

void TestSchema::autoincrementCounters()
{
    // SQLite keeps a counter only for AUTOINCREMENT tables, and only once a row was inserted. The
    // counter of entity_data is 2 although only entity 1 exists, which is why the first new entity
    // gets the id 3. field_displayid_data has no counter yet and so is absent.
    const QStringList expected = {
        QStringLiteral("entity_data|2"),
        QStringLiteral("field_access_rights_options|11"),
        QStringLiteral("field_action_options|2"),
        QStringLiteral("field_class_options|5"),
        QStringLiteral("field_group_type_options|3"),
        QStringLiteral("field_priority_options|4"),
        QStringLiteral("field_relative_options|18"),
        QStringLiteral("field_status_options|15"),
        QStringLiteral("types_entity|23"),
    };
    QCOMPARE(rows(QStringLiteral("SELECT name, seq FROM sqlite_sequence ORDER BY name")), expected);
}

// Each case inserts one row without giving an id. The expected id is the counter from
// autoincrementCounters() plus one, or 1 where no counter exists yet.
void TestSchema::nextIds_data()
{
    QTest::addColumn<QString>("insert");
    QTest::addColumn<QString>("table");
    QTest::addColumn<qlonglong>("expected");

    QTest::newRow("first entity")
        << QStringLiteral("INSERT INTO entity_data (entity_type, creator, creationdate, guid) "
                          "VALUES (2, 1, '2024-03-04 05:06:07', '{7d1f6c2e-1a7b-4c1e-9d3a-2b8f0e5c4a11}')")
        << QStringLiteral("entity_data") << 3LL;
    // The number given out is the display_id; entity 3 does not have to exist, since the declared
    // relations are not enforced.
    QTest::newRow("first display number")
        << QStringLiteral("INSERT INTO field_displayid_data (entity_id) VALUES (3)")
        << QStringLiteral("field_displayid_data") << 1LL;
    // The highest type in the template is 23, so the next is 24.
    QTest::newRow("entity type") << QStringLiteral("INSERT INTO types_entity (entity_type) VALUES ('widget')")
                                 << QStringLiteral("types_entity") << 24LL;
    // The gap at id 7 is not filled: new rights continue after the highest id.
    QTest::newRow("access right")
        << QStringLiteral("INSERT INTO field_access_rights_options (field_value) VALUES ('write_board')")
        << QStringLiteral("field_access_rights_options") << 12LL;
    QTest::newRow("link option") << QStringLiteral("INSERT INTO field_relative_options (field_value) VALUES ('x')")
                                 << QStringLiteral("field_relative_options") << 19LL;
    QTest::newRow("status") << QStringLiteral("INSERT INTO field_status_options (field_value) VALUES ('x')")
                            << QStringLiteral("field_status_options") << 16LL;
}

void TestSchema::nextIds()
{
    QFETCH(QString, insert);
    QFETCH(QString, table);
    QFETCH(qlonglong, expected);

    // Uses a query of its own instead of exec(), because lastInsertId() has to be asked of the
    // query that made the insert.
    QSqlQuery query(database());
    QVERIFY2(query.exec(insert), qPrintable(query.lastError().text()));
    QCOMPARE(query.lastInsertId().toLongLong(), expected);
    // The counter must have moved along with the row. It is what keeps an id from being given out
    // again after its row has been deleted.
    QCOMPARE(rows(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"), {table}),
             QStringList{QString::number(expected)});
}

// One example for each way the tables are declared: INTEGER and INT entity ids, text, number and
// date values, and the choice tables, whose value column is called field_value_id.
void TestSchema::secondValueIsRefused_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("first");
    QTest::addColumn<QVariant>("second");

    QTest::newRow("text") << QStringLiteral("field_email_data") << QStringLiteral("field_value")
                          << QVariant(QStringLiteral("a@example.org")) << QVariant(QStringLiteral("b@example.org"));
    // 1.5 and 2.25 have exact binary forms, so reading them back as text gives the same digits.
    QTest::newRow("INT entity id") << QStringLiteral("field_rate_data") << QStringLiteral("field_value")
                                   << QVariant(1.5) << QVariant(2.25);
    QTest::newRow("date") << QStringLiteral("field_duedate_data") << QStringLiteral("field_value")
                          << QVariant(QStringLiteral("2024-01-02 03:04:05"))
                          << QVariant(QStringLiteral("2024-02-03 04:05:06"));
    QTest::newRow("choice") << QStringLiteral("field_status_data") << QStringLiteral("field_value_id")
                            << QVariant(3) << QVariant(4);
    QTest::newRow("group type") << QStringLiteral("field_group_type_data") << QStringLiteral("field_value_id")
                                << QVariant(1) << QVariant(3);
}

void TestSchema::secondValueIsRefused()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QVariant, first);
    QFETCH(QVariant, second);

    // Entity 7 does not exist in entity_data. The insert works because the connection does not
    // enforce foreign keys, and so the test needs no further setup.
    const QString insert = QStringLiteral("INSERT INTO %1 (entity_id, %2) VALUES (7, ?)").arg(table, column);
    QCOMPARE(exec(insert, {first}), QString());
    // A plain insert must not add a second row for the entity. The error text is checked so that a
    // failure for another reason, such as a wrong column name, does not pass.
    const QString error = exec(insert, {second});
    QVERIFY2(error.contains(QLatin1String("UNIQUE constraint failed")), qPrintable(error));

    // The same unique constraint makes OR REPLACE delete the old row first. Without the constraint
    // this statement would add a row, and the check below would find two values.
    const QString replace = QStringLiteral("INSERT OR REPLACE INTO %1 (entity_id, %2) VALUES (7, ?)").arg(table, column);
    QCOMPARE(exec(replace, {second}), QString());
    QCOMPARE(rows(QStringLiteral("SELECT %2 FROM %1 WHERE entity_id = 7").arg(table, column)),
             QStringList{second.toString()});
}

// The six tables that are mirrored into full text; the name leads to both field_..._data and
// field_..._fts.
void TestSchema::fullTextFollowsValues_data()
{
    QTest::addColumn<QString>("name");
    for (const char* name : {"explanation", "firm", "firstname", "invoice_number", "lastname", "name"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// Takes entity 7 through the whole life of a value: insert, refused insert, replace, update and
// delete. After each step both the stored full-text row and the word search are examined, because
// a leftover index entry could still be found after the visible row has changed.
void TestSchema::fullTextFollowsValues()
{
    QFETCH(QString, name);
    const QString data = QStringLiteral("field_%1_data").arg(name);
    const QString fts = QStringLiteral("field_%1_fts").arg(name);
    // Returns the entities whose value contains the word. An empty result after a change means
    // that the old word is gone from the index.
    auto match = [&](const char* word) {
        return rows(QStringLiteral("SELECT entity_id FROM %1 WHERE field_value MATCH ?").arg(fts),
                    {QString::fromLatin1(word)});
    };
    // The entity's id is the row's docid: what the triggers find the row by.
    auto fullTextOf7 = [&]() {
        return rows(QStringLiteral("SELECT docid || ':' || field_value FROM %1 WHERE entity_id = 7").arg(fts));
    };

    // A neighbour whose full-text row must survive everything done to entity 7.
    QCOMPARE(exec(QStringLiteral("INSERT INTO %1 (entity_id, field_value) VALUES (8, 'delta')").arg(data)), QString());
    // Taken after the neighbour was added and before entity 7 exists. For the name tables it also
    // contains the row of entity 1 from the template.
    const QStringList untouched = rows(QStringLiteral("SELECT docid, entity_id, field_value FROM %1 ORDER BY entity_id").arg(fts));
    QVERIFY(untouched.contains(QStringLiteral("8|8|delta")));

    QCOMPARE(exec(QStringLiteral("INSERT INTO %1 (entity_id, field_value) VALUES (7, 'alpha one')").arg(data)), QString());
    QCOMPARE(match("alpha"), QStringList{QStringLiteral("7")});

    // A refused second value leaves the full text alone.
    QVERIFY(!exec(QStringLiteral("INSERT INTO %1 (entity_id, field_value) VALUES (7, 'beta')").arg(data)).isEmpty());
    // The failed insert is undone as a whole, including anything a trigger had done on its behalf.
    QCOMPARE(fullTextOf7(), QStringList{QStringLiteral("7:alpha one")});

    // By default SQLite does not fire delete triggers for a row that OR REPLACE removes. The
    // insert trigger therefore has to clear the old full-text row itself, otherwise entity 7 would
    // be found under both words.
    QCOMPARE(exec(QStringLiteral("INSERT OR REPLACE INTO %1 (entity_id, field_value) VALUES (7, 'beta two')").arg(data)),
             QString());
    QCOMPARE(fullTextOf7(), QStringList{QStringLiteral("7:beta two")});
    QCOMPARE(match("alpha"), QStringList());
    QCOMPARE(match("beta"), QStringList{QStringLiteral("7")});

    // Changes field_value, the only column the update triggers watch.
    QCOMPARE(exec(QStringLiteral("UPDATE %1 SET field_value = 'gamma three' WHERE entity_id = 7").arg(data)), QString());
    QCOMPARE(match("beta"), QStringList());
    QCOMPARE(match("gamma"), QStringList{QStringLiteral("7")});

    QCOMPARE(exec(QStringLiteral("DELETE FROM %1 WHERE entity_id = 7").arg(data)), QString());
    QCOMPARE(fullTextOf7(), QStringList());
    QCOMPARE(match("gamma"), QStringList());

    // With entity 7 gone the full text must be exactly what it was before it came, with no extra
    // row and no damage to its neighbours.
    QCOMPARE(rows(QStringLiteral("SELECT docid, entity_id, field_value FROM %1 ORDER BY entity_id").arg(fts)), untouched);
}

// Imports name thousands of entities in one statement, and replace or remove values in one
// statement as well: each statement leaves one full-text row per value, under the entity's id,
// with the value the table holds.
void TestSchema::fullTextFollowsStatementsOfManyRows()
{
    QFETCH(QString, name);
    const QString data = QStringLiteral("field_%1_data").arg(name);
    const QString fts = QStringLiteral("field_%1_fts").arg(name);
    // A prefix for the statements below that supplies the numbers 1 to 2000 as n(i), so that one
    // statement touches many rows. The space at the end separates it from what follows.
    const QString numbers = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) ");
    auto match = [&](const char* word) {
        return rows(QStringLiteral("SELECT count(*) FROM %1 WHERE field_value MATCH ?").arg(fts), {QString::fromLatin1(word)});
    };
    // Full-text rows that are not exactly one per value under the entity's id, with its value.
    auto astray = [&]() {
        // Adds the rows of both tables and subtracts two for each pair that agrees in docid,
        // entity and value. With 2000 good pairs this is 2000 + 2000 - 2 * 2000 = 0; one stale
        // value leaves 1999 pairs and gives 2. Orphans and missing rows raise the result as well.
        return rows(QStringLiteral("SELECT (SELECT count(*) FROM %1) + (SELECT count(*) FROM %2)"
                                   " - 2 * (SELECT count(*) FROM %1 AS d JOIN %2 AS f"
                                   " ON f.docid = d.entity_id AND f.entity_id = d.entity_id AND f.field_value = d.field_value)")
                        .arg(data, fts));
    };
    const QStringList none{QStringLiteral("0")};

    // Fills the entities 1001 to 3000, well away from entity 1, which already has values in some
    // of these tables.
    QCOMPARE(exec(numbers + QStringLiteral("INSERT INTO %1 (entity_id, field_value) SELECT 1000 + i, 'first ' || i FROM n").arg(data)),
             QString());
    QCOMPARE(astray(), none);
    QCOMPARE(match("first"), QStringList{QStringLiteral("2000")});

    // Half of them replaced, and as many new ones.
    QCOMPARE(exec(numbers + QStringLiteral("INSERT OR REPLACE INTO %1 (entity_id, field_value) SELECT 2000 + i, 'second ' || i FROM n")
                                .arg(data)),
             QString());
    QCOMPARE(astray(), none);
    QCOMPARE(match("first"), QStringList{QStringLiteral("1000")});
    QCOMPARE(match("second"), QStringList{QStringLiteral("2000")});

    // Updates the multiples of 3 and then deletes the even ids, so both triggers run many times
    // within a single statement. Some deleted rows were updated just before, which shows that the
    // delete finds the current entry.
    QCOMPARE(exec(QStringLiteral("UPDATE %1 SET field_value = 'third' WHERE entity_id % 3 = 0").arg(data)), QString());
    QCOMPARE(exec(QStringLiteral("DELETE FROM %1 WHERE entity_id % 2 = 0").arg(data)), QString());
    QCOMPARE(astray(), none);
    // The expected count comes from the value table itself. Of the 1000 multiples of 3 between
    // 1001 and 4000 the odd half survives, which makes 500.
    QCOMPARE(match("third"), rows(QStringLiteral("SELECT count(*) FROM %1 WHERE field_value = 'third'").arg(data)));
}

// Only the estimated finish accepts NULL. The estimated start is listed beside it because the
// similar names suggest the same rule, which does not hold.
void TestSchema::nullValue_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("estimated finish") << QStringLiteral("field_finishdateestimated_data") << true;
    QTest::newRow("estimated start") << QStringLiteral("field_startdateestimated_data") << false;
    QTest::newRow("due date") << QStringLiteral("field_duedate_data") << false;
    QTest::newRow("name") << QStringLiteral("field_name_data") << false;
    QTest::newRow("location") << QStringLiteral("field_location_data") << false;
    QTest::newRow("rate") << QStringLiteral("field_rate_data") << false;
}

void TestSchema::nullValue()
{
    QFETCH(QString, table);
    QFETCH(bool, accepted);

    const QString error = exec(QStringLiteral("INSERT INTO %1 (entity_id, field_value) VALUES (7, NULL)").arg(table));
    // An accepted NULL must really be stored as NULL, not be replaced by an empty text or another
    // default.
    if (accepted) {
        QCOMPARE(error, QString());
        QCOMPARE(rows(QStringLiteral("SELECT typeof(field_value) FROM %1 WHERE entity_id = 7").arg(table)),
                 QStringList{QStringLiteral("null")});
    } else {
        // Checks the reason of the refusal and then that no partial row was left behind.
        QVERIFY2(error.contains(QLatin1String("NOT NULL constraint failed")), qPrintable(error));
        QCOMPARE(rows(QStringLiteral("SELECT count(*) FROM %1 WHERE entity_id = 7").arg(table)),
                 QStringList{QStringLiteral("0")});
    }
}

// Shows what the declared type does to a value that arrives as text. Each value is bound as a
// string, so any other type found afterwards comes from the affinity of the column.
void TestSchema::storedType_data()
{
    QTest::addColumn<QString>("insert");
    QTest::addColumn<QString>("select");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    // The three cases on this table show numeric affinity: "42" is stored as an integer, "2.5" as
    // a real, and "Room 4" stays text because it is not a number.
    const QString location = QStringLiteral("INSERT INTO field_location_data (entity_id, field_value) VALUES (7, ?)");
    const QString locationType = QStringLiteral("SELECT typeof(field_value) FROM field_location_data WHERE entity_id = 7");
    QTest::newRow("STRING keeps a number") << location << locationType << QStringLiteral("42") << QStringLiteral("integer");
    QTest::newRow("STRING keeps a fraction") << location << locationType << QStringLiteral("2.5") << QStringLiteral("real");
    QTest::newRow("STRING keeps a text") << location << locationType << QStringLiteral("Room 4") << QStringLiteral("text");
    // The new row is read by the id it must get: the counter stands at 11, so 12.
    QTest::newRow("STRING in access rights")
        << QStringLiteral("INSERT INTO field_access_rights_options (field_value) VALUES (?)")
        << QStringLiteral("SELECT typeof(field_value) FROM field_access_rights_options WHERE id = 12")
        << QStringLiteral("17") << QStringLiteral("integer");
    // Three group types exist in the template, so the new one has the id 4.
    QTest::newRow("STRING in group types")
        << QStringLiteral("INSERT INTO field_group_type_options (field_value) VALUES (?)")
        << QStringLiteral("SELECT typeof(field_value) FROM field_group_type_options WHERE id = 4")
        << QStringLiteral("5") << QStringLiteral("integer");
    // The counterpart to the STRING columns: with TEXT affinity the same "42" remains text, so
    // leading zeros and the like would survive.
    QTest::newRow("TEXT stays text")
        << QStringLiteral("INSERT INTO field_name_data (entity_id, field_value) VALUES (7, ?)")
        << QStringLiteral("SELECT typeof(field_value) FROM field_name_data WHERE entity_id = 7")
        << QStringLiteral("42") << QStringLiteral("text");
    // VARCHAR contains "CHAR", which SQLite treats as text. The new type follows the 23 existing
    // ones and has the id 24.
    QTest::newRow("VARCHAR stays text")
        << QStringLiteral("INSERT INTO types_entity (entity_type) VALUES (?)")
        << QStringLiteral("SELECT typeof(entity_type) FROM types_entity WHERE id = 24")
        << QStringLiteral("42") << QStringLiteral("text");
    // Even a whole number becomes a floating-point value in a DOUBLE column.
    QTest::newRow("DOUBLE is real")
        << QStringLiteral("INSERT INTO field_rate_data (entity_id, field_value) VALUES (7, ?)")
        << QStringLiteral("SELECT typeof(field_value) FROM field_rate_data WHERE entity_id = 7")
        << QStringLiteral("3") << QStringLiteral("real");
    // SQLite has no boolean type; the column has numeric affinity and holds 1 as an integer.
    QTest::newRow("BOOLEAN is numeric")
        << QStringLiteral("INSERT INTO field_fullday_data (entity_id, field_value) VALUES (7, ?)")
        << QStringLiteral("SELECT typeof(field_value) FROM field_fullday_data WHERE entity_id = 7")
        << QStringLiteral("1") << QStringLiteral("integer");
    // TIMESTAMP also leads to numeric affinity, but a date with dashes and colons is not a number
    // and so is kept as written.
    QTest::newRow("TIMESTAMP keeps date text")
        << QStringLiteral("INSERT INTO field_duedate_data (entity_id, field_value) VALUES (7, ?)")
        << QStringLiteral("SELECT typeof(field_value) FROM field_duedate_data WHERE entity_id = 7")
        << QStringLiteral("2024-01-02 03:04:05") << QStringLiteral("text");
}

void TestSchema::storedType()
{
    QFETCH(QString, insert);
    QFETCH(QString, select);
    QFETCH(QString, value);
    QFETCH(QString, expected);

    // The insert must succeed first, otherwise the select would find no row and the failure would
    // hide the real cause.
    QCOMPARE(exec(insert, {value}), QString());
    QCOMPARE(rows(select), QStringList{expected});
}

void TestSchema::entityTypeNamesIgnoreCase()
{
    // The type is stored as "timeEffort" and "boardColumn"; the comparison follows the column's
    // collation, so any spelling of the case finds it.
    QCOMPARE(rows(QStringLiteral("SELECT id FROM types_entity WHERE entity_type = ?"), {QStringLiteral("TIMEEFFORT")}),
             QStringList{QStringLiteral("6")});
    QCOMPARE(rows(QStringLiteral("SELECT id FROM types_entity WHERE entity_type = ?"), {QStringLiteral("boardcolumn")}),
             QStringList{QStringLiteral("23")});

    // The unique index follows the same rule, so "Task" collides with the existing "task". The
    // count afterwards confirms that the table still has its 23 types.
    const QString error = exec(QStringLiteral("INSERT INTO types_entity (entity_type) VALUES ('Task')"));
    QVERIFY2(error.contains(QLatin1String("UNIQUE constraint failed")), qPrintable(error));
    QCOMPARE(rows(QStringLiteral("SELECT count(*) FROM types_entity")), QStringList{QStringLiteral("23")});
}

// A link is identified by all four columns together, as the unique index UN_field_relative_data
// declares. The same two entities can thus be linked again with another option or in another
// context.
void TestSchema::linksDifferingOnlyInContext()
{
    const QString insert = QStringLiteral(
        "INSERT INTO field_relative_data (entity_id, field_value_id, field_option_id, field_context_id) "
        "VALUES (?, ?, ?, ?)");
    // The values are entity, linked entity, option and context. The next three inserts each differ
    // from an earlier one: in the context (0 and 9), in the option (2 and 3), and in the direction
    // (3 to 4 and 4 to 3).
    QCOMPARE(exec(insert, {3, 4, 2, 0}), QString());
    QCOMPARE(exec(insert, {3, 4, 2, 9}), QString());
    QCOMPARE(exec(insert, {3, 4, 3, 9}), QString());
    QCOMPARE(exec(insert, {4, 3, 2, 9}), QString());
    // Repeats the second insert in all four columns, the one case that must be refused.
    const QString error = exec(insert, {3, 4, 2, 9});
    QVERIFY2(error.contains(QLatin1String("UNIQUE constraint failed")), qPrintable(error));
    // The four different links are all present and the refused one added nothing.
    QCOMPARE(rows(QStringLiteral("SELECT count(*) FROM field_relative_data")), QStringList{QStringLiteral("4")});
}

// Runs the tests with a core application only; SQL drivers and resources need no display.
QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
