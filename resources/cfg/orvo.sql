-- Template of a new account database (schema version 58).
--
-- The build runs this file through the sqlite3 shell and compiles the resulting database into
-- the program; a new account starts from a copy of it. Keep it equal to what the upgrade
-- scripts produce from an older database, and raise dbVersion in meta_info together with the
-- newest script.
--
-- Layout in short: one entity_data row per entity, one table per stored property (values in
-- "field_<name>_data", the choices of an enumerated property in "field_<name>_options"), and a
-- few tables of their own for links, ordering, files, settings and read state. REFERENCES
-- clauses document the relations; connections leave foreign-key enforcement off.
-- Dates and times are UTC text "yyyy-MM-dd hh:mm:ss", also in TIMESTAMP and DATETIME columns.
-- The declared types are kept as they have always been written, because they decide the
-- column affinity of existing accounts: STRING, BOOLEAN, TIMESTAMP and DATETIME are numeric,
-- DOUBLE is real, TEXT and VARCHAR are text.

-- File settings. The page size only takes effect before the first table is written, and WAL is
-- recorded in the file header, so every copy of the template opens in WAL mode. The schema
-- version lives in meta_info, not in user_version.
PRAGMA page_size = 1024;
PRAGMA encoding = 'UTF-8';
PRAGMA auto_vacuum = NONE;
PRAGMA journal_mode = WAL;
PRAGMA user_version = 0;

BEGIN;

-- ---------------------------------------------------------------------------------------------
-- Entities and the database itself
-- ---------------------------------------------------------------------------------------------

-- One row per entity. Deleting an entity normally only sets deleted = 1. entity_type is the id
-- of the row in types_entity, not the application's type number; the two meet by name.
CREATE TABLE entity_data (
    entity_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
    entity_type INT NOT NULL,
    creator INT NOT NULL,
    creationdate TIMESTAMP NOT NULL,
    guid VARCHAR (45) NOT NULL,
    deleted SMALLINT NOT NULL DEFAULT 0
);
CREATE INDEX GUID ON entity_data (guid);
CREATE INDEX FK_entity_creator_idx ON entity_data (creator);
-- Every list of one kind of object (tags, boards, tasks, users, ...) reads its rows through this
-- index instead of walking all entities of the account; deleted rows sit apart in it.
CREATE INDEX IDX_entity_data_type ON entity_data (entity_type, deleted);

-- The entity types known to this database, looked up by name without regard to case.
CREATE TABLE types_entity (
    id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
    entity_type VARCHAR (60) NOT NULL COLLATE NOCASE
);
CREATE UNIQUE INDEX types_entity_string_index ON types_entity (entity_type);

-- Properties of the database; "dbVersion" is the schema version as decimal text.
CREATE TABLE meta_info (
    property TEXT UNIQUE,
    value TEXT
);

-- The iCalendar text last built for a calendar entity, and when it was built.
CREATE TABLE cache_ical_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TEXT NOT NULL,
    field_time TIMESTAMP NOT NULL
);

-- ---------------------------------------------------------------------------------------------
-- Single-value properties: at most one row per entity (writers use INSERT OR REPLACE).
-- ---------------------------------------------------------------------------------------------

-- Text values.
CREATE TABLE field_bank_name_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TEXT NOT NULL
);
CREATE INDEX IDX_field_bank_name_data ON field_bank_name_data (field_value);

CREATE TABLE field_bic_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TEXT NOT NULL
);
CREATE INDEX IDX_field_bic_data ON field_bic_data (field_value);

CREATE TABLE field_city_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TEXT NOT NULL
);
CREATE INDEX IDX_field_city_data ON field_city_data (field_value);

CREATE TABLE field_company_number_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TEXT NOT NULL
);
CREATE INDEX IDX_field_company_number_data ON field_company_number_data (field_value);

-- Content hash of a stored file.
CREATE TABLE field_contenthash_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TEXT NOT NULL
);
CREATE INDEX IDX_field_contenthash_data ON field_contenthash_data (field_value);

CREATE TABLE field_country_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TEXT NOT NULL
);
CREATE INDEX IDX_field_country_data ON field_country_data (field_value);

CREATE TABLE field_email_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TEXT NOT NULL
);
CREATE INDEX IDX_field_email_data ON field_email_data (field_value);

-- Description text of an entity (mirrored into field_explanation_fts).
CREATE TABLE field_explanation_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TEXT NOT NULL
);
CREATE INDEX IDX_field_explanation_data ON field_explanation_data (field_value);

CREATE TABLE field_external_id_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TEXT NOT NULL
);
CREATE INDEX IDX_field_external_id_data ON field_external_id_data (field_value);

CREATE TABLE field_filename_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TEXT NOT NULL
);
CREATE INDEX IDX_field_filename_data ON field_filename_data (field_value);

CREATE TABLE field_filepath_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TEXT NOT NULL
);
CREATE INDEX IDX_field_filepath_data ON field_filepath_data (field_value);

-- Company name (mirrored into field_firm_fts).
CREATE TABLE field_firm_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TEXT NOT NULL
);
CREATE INDEX IDX_field_firm_data ON field_firm_data (field_value);

-- First name (mirrored into field_firstname_fts).
CREATE TABLE field_firstname_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TEXT NOT NULL
);
CREATE INDEX IDX_field_firstname_data ON field_firstname_data (field_value);

CREATE TABLE field_iban_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TEXT NOT NULL
);
CREATE INDEX IDX_field_iban_data ON field_iban_data (field_value);

CREATE TABLE field_icon_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TEXT NOT NULL
);
CREATE INDEX IDX_field_icon_data ON field_icon_data (field_value);

-- Invoice number (mirrored into field_invoice_number_fts).
CREATE TABLE field_invoice_number_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TEXT NOT NULL
);
CREATE INDEX IDX_field_invoice_number_data ON field_invoice_number_data (field_value);

CREATE TABLE field_invoice_number_template_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TEXT NOT NULL
);
CREATE INDEX IDX_field_invoice_number_template_data ON field_invoice_number_template_data (field_value);

CREATE TABLE field_invoice_reference_data (
    entity_id INT REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TEXT NOT NULL
);

-- Last name (mirrored into field_lastname_fts).
CREATE TABLE field_lastname_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TEXT NOT NULL
);
CREATE INDEX IDX_field_lastname_data ON field_lastname_data (field_value);

-- Name of an entity; for a user the login name (mirrored into field_name_fts).
CREATE TABLE field_name_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TEXT NOT NULL
);
CREATE INDEX IDX_field_name_data ON field_name_data (field_value);

CREATE TABLE field_number_templates_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TEXT NOT NULL
);
CREATE INDEX IDX_field_number_templates_data ON field_number_templates_data (field_value);

CREATE TABLE field_offer_confirmation_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TEXT NOT NULL
);
CREATE INDEX IDX_field_offer_confirmation_field_value ON field_offer_confirmation_data (field_value);

CREATE TABLE field_offer_validity_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TEXT NOT NULL
);
CREATE INDEX IDX_field_offer_validity_field_value ON field_offer_validity_data (field_value);

-- Password hash of a user.
CREATE TABLE field_password_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TEXT NOT NULL
);
CREATE INDEX IDX_field_password_data ON field_password_data (field_value);

CREATE TABLE field_payment_terms_data (
    entity_id INT REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TEXT NOT NULL
);

CREATE TABLE field_phonenumber_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TEXT NOT NULL
);
CREATE INDEX IDX_field_phonenumber_data ON field_phonenumber_data (field_value);

CREATE TABLE field_preamble_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TEXT NOT NULL
);
CREATE INDEX IDX_field_preamble_field_value ON field_preamble_data (field_value);

CREATE TABLE field_publishtoken_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TEXT NOT NULL
);
CREATE INDEX IDX_field_publishtoken_data ON field_publishtoken_data (field_value);

CREATE TABLE field_recurrence_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TEXT NOT NULL
);
CREATE INDEX IDX_field_recurrence_data ON field_recurrence_data (field_value);

CREATE TABLE field_reg_number_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TEXT NOT NULL
);
CREATE INDEX IDX_field_reg_number_data ON field_reg_number_data (field_value);

CREATE TABLE field_snapshot_content_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TEXT NOT NULL
);
CREATE INDEX IDX_field_snapshot_content_data ON field_snapshot_content_data (field_value);

CREATE TABLE field_state_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TEXT NOT NULL
);
CREATE INDEX IDX_field_state_data ON field_state_data (field_value);

-- Status changes of an entity as a JSON array of {"status": name, "time": UTC text, ...}.
CREATE TABLE field_status_history (
    entity_id INT REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TEXT NOT NULL
);
CREATE INDEX IDX_field_status_history_field_value ON field_status_history (field_value);

CREATE TABLE field_street_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TEXT NOT NULL
);
CREATE INDEX IDX_field_street_data ON field_street_data (field_value);

CREATE TABLE field_street_suffix_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TEXT NOT NULL
);
CREATE INDEX IDX_field_street_suffix_data ON field_street_suffix_data (field_value);

CREATE TABLE field_tax_number_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TEXT NOT NULL
);
CREATE INDEX IDX_field_tax_number_data ON field_tax_number_data (field_value);

CREATE TABLE field_taxes_data (
    entity_id INT REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TEXT NOT NULL
);

CREATE TABLE field_template_content_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TEXT NOT NULL
);
CREATE INDEX IDX_field_template_content_data ON field_template_content_data (field_value);

CREATE TABLE field_timezone_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TEXT NOT NULL
);
CREATE INDEX IDX_field_timezone_data ON field_timezone_data (field_value);

CREATE TABLE field_trigger_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TEXT NOT NULL
);
CREATE INDEX IDX_field_trigger_data ON field_trigger_data (field_value);

CREATE TABLE field_vat_number_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TEXT NOT NULL
);
CREATE INDEX IDX_field_vat_number_data ON field_vat_number_data (field_value);

CREATE TABLE field_website_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TEXT NOT NULL
);
CREATE INDEX IDX_field_website_data ON field_website_data (field_value);

CREATE TABLE field_zipcode_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TEXT NOT NULL
);
CREATE INDEX IDX_field_zipcode_data ON field_zipcode_data (field_value);

-- Dates and times (UTC text).
CREATE TABLE field_duedate_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TIMESTAMP NOT NULL
);
CREATE INDEX IDX_field_duedate_data ON field_duedate_data (field_value);

CREATE TABLE field_expirydate_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TIMESTAMP NOT NULL
);
CREATE INDEX IDX_field_expirydate_data ON field_expirydate_data (field_value);

CREATE TABLE field_finishdate_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TIMESTAMP NOT NULL
);
CREATE INDEX IDX_field_finishdate_data ON field_finishdate_data (field_value);

-- The one value table whose value may be NULL: an estimate that was cleared.
CREATE TABLE field_finishdateestimated_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TIMESTAMP DEFAULT NULL
);
CREATE INDEX IDX_field_finishdateestimated_data ON field_finishdateestimated_data (field_value);

CREATE TABLE field_issuedate_data (
    entity_id INT REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TIMESTAMP NOT NULL
);
CREATE INDEX IDX_issuedate_field_value ON field_issuedate_data (field_value);

CREATE TABLE field_paydate_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TIMESTAMP NOT NULL
);
CREATE INDEX IDX_field_paydate_data ON field_paydate_data (field_value);

CREATE TABLE field_startdate_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TIMESTAMP NOT NULL
);
CREATE INDEX IDX_field_startdate_data ON field_startdate_data (field_value);

CREATE TABLE field_startdateestimated_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TIMESTAMP NOT NULL
);
CREATE INDEX IDX_field_startdateestimated_data ON field_startdateestimated_data (field_value);

CREATE TABLE field_lastlogin_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value DATETIME NOT NULL
);
CREATE INDEX IDX_field_lastlogin_data ON field_lastlogin_data (field_value);

CREATE TABLE field_lastlogout_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value DATETIME NOT NULL
);
CREATE INDEX IDX_field_lastlogout_data ON field_lastlogout_data (field_value);

-- Whole numbers.
CREATE TABLE field_color_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value INT NOT NULL
);
CREATE INDEX IDX_field_color_data ON field_color_data (field_value);

CREATE TABLE field_durationestimated_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value INT NOT NULL
);
CREATE INDEX IDX_field_durationestimated_data ON field_durationestimated_data (field_value);

CREATE TABLE field_estimated_effort_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value INT NOT NULL
);
CREATE INDEX IDX_field_estimated_effort_data ON field_estimated_effort_data (field_value);

CREATE TABLE field_valueunit_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value INT NOT NULL
);
CREATE INDEX IDX_field_valueunit_data ON field_valueunit_data (field_value);

CREATE TABLE field_archived_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value INTEGER NOT NULL
);
CREATE INDEX IDX_field_archived_data ON field_archived_data (field_value);

-- An invoice's running number; the pair index keeps lookups in both directions on the index.
CREATE TABLE field_invoice_id_data (
    entity_id INT REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value INTEGER NOT NULL
);
CREATE INDEX IDX_invoice_id_data_field_value ON field_invoice_id_data (field_value);
CREATE UNIQUE INDEX IDX_invoice_id_data ON field_invoice_id_data (entity_id, field_value);

-- Fractional numbers; never searched by value, so they have no value index.
CREATE TABLE field_discount_data (
    entity_id INT REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value DOUBLE NOT NULL
);

CREATE TABLE field_interval_data (
    entity_id INT REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value DOUBLE NOT NULL
);

CREATE TABLE field_quantity_data (
    entity_id INT REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value DOUBLE NOT NULL
);

CREATE TABLE field_rate_data (
    entity_id INT REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value DOUBLE NOT NULL
);

-- Flags, stored as 0 or 1.
CREATE TABLE field_fullday_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value BOOLEAN NOT NULL
);
CREATE INDEX IDX_field_fullday_data ON field_fullday_data (field_value);

CREATE TABLE field_private_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value BOOLEAN NOT NULL
);
CREATE INDEX IDX_field_private_data ON field_private_data (field_value);

CREATE TABLE field_transparent_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value BOOLEAN NOT NULL
);
CREATE INDEX IDX_field_transparent_data ON field_transparent_data (field_value);

-- Location of an event. STRING gives numeric affinity: a text that looks like a number is
-- stored as a number.
CREATE TABLE field_location_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value STRING NOT NULL
);
CREATE INDEX IDX_field_location_data ON field_location_data (field_value);

-- ---------------------------------------------------------------------------------------------
-- Option lists of enumerated properties (fixed rows, see the end of this file)
-- ---------------------------------------------------------------------------------------------

CREATE TABLE field_access_rights_options (
    id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
    field_value STRING NOT NULL
);
CREATE UNIQUE INDEX IDX_field_access_rights_options_field_value ON field_access_rights_options (field_value);

CREATE TABLE field_action_options (
    id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
    field_value TEXT NOT NULL
);
CREATE UNIQUE INDEX field_action_options_value ON field_action_options (field_value);

CREATE TABLE field_class_options (
    id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
    field_value TEXT NOT NULL
);
CREATE UNIQUE INDEX field_class_options_value ON field_class_options (field_value);

-- Contexts in which a file hangs at an entity (avatar sizes, attachment, preview).
CREATE TABLE field_file_context_options (
    id INT PRIMARY KEY NOT NULL,
    name TEXT NOT NULL UNIQUE
);
CREATE INDEX field_file_context_string_index ON field_file_context_options (name);

CREATE TABLE field_gender_options (
    id INT PRIMARY KEY NOT NULL,
    field_value TEXT COLLATE NOCASE
);

CREATE TABLE field_group_type_options (
    id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
    field_value STRING NOT NULL
);
CREATE UNIQUE INDEX field_group_type_options_value ON field_group_type_options (field_value);

CREATE TABLE field_priority_options (
    id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
    field_value TEXT NOT NULL
);
CREATE INDEX IDX_field_priority_options ON field_priority_options (field_value);
CREATE INDEX IDX_priority_field_value ON field_priority_options (field_value);

-- The link types of field_relative_data.
CREATE TABLE field_relative_options (
    id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
    field_value TEXT NOT NULL UNIQUE
);
CREATE INDEX IDX_field_relative_options ON field_relative_options (field_value);

CREATE TABLE field_status_options (
    id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
    field_value TEXT NOT NULL UNIQUE
);
CREATE INDEX IDX_field_status_options ON field_status_options (field_value);

CREATE TABLE field_template_type_options (
    id INTEGER NOT NULL PRIMARY KEY,
    field_value TEXT NOT NULL UNIQUE
);
CREATE INDEX IDX_field_template_type_options ON field_template_type_options (field_value);

-- ---------------------------------------------------------------------------------------------
-- Single-choice properties: the value is an option id or another entity.
-- ---------------------------------------------------------------------------------------------

CREATE TABLE field_action_data (
    entity_id INTEGER NOT NULL UNIQUE REFERENCES entity_data (entity_id),
    field_value_id INTEGER NOT NULL REFERENCES field_action_options (id)
);
CREATE INDEX IDX_field_action_data ON field_action_data (field_value_id);

CREATE TABLE field_class_data (
    entity_id INTEGER NOT NULL UNIQUE REFERENCES entity_data (entity_id),
    field_value_id INTEGER NOT NULL REFERENCES field_class_options (id)
);
CREATE INDEX IDX_field_class_data ON field_class_data (field_value_id);

CREATE TABLE field_priority_data (
    entity_id INTEGER UNIQUE REFERENCES entity_data (entity_id) NOT NULL,
    field_value_id INTEGER NOT NULL REFERENCES field_priority_options (id)
);
CREATE INDEX IDX_field_priority_data ON field_priority_data (field_value_id);

CREATE TABLE field_status_data (
    entity_id INTEGER NOT NULL UNIQUE REFERENCES entity_data (entity_id),
    field_value_id INTEGER NOT NULL REFERENCES field_status_options (id)
);
CREATE INDEX IDX_field_status_data ON field_status_data (field_value_id);

-- The user responsible for an entity.
CREATE TABLE field_responsibleuser_data (
    entity_id INTEGER NOT NULL UNIQUE REFERENCES entity_data (entity_id),
    field_value_id INTEGER NOT NULL REFERENCES entity_data (entity_id)
);
CREATE INDEX IDX_field_responsibleuser_data ON field_responsibleuser_data (field_value_id);

CREATE TABLE field_group_type_data (
    entity_id INT REFERENCES entity_data (entity_id) NOT NULL,
    field_value_id INT REFERENCES field_group_type_options (id) NOT NULL
);
CREATE UNIQUE INDEX FK_field_group_type_data_entity_id ON field_group_type_data (entity_id);
CREATE INDEX FK_field_group_type_data_field_value_id ON field_group_type_data (field_value_id);
CREATE UNIQUE INDEX UK_field_group_type_data ON field_group_type_data (entity_id, field_value_id);

CREATE TABLE field_template_type_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL,
    field_value INTEGER REFERENCES field_template_type_options (id) NOT NULL
);
CREATE INDEX IDX_field_template_type_data ON field_template_type_data (field_value);
CREATE UNIQUE INDEX UN_field_template_type ON field_template_type_data (entity_id, field_value);

-- The type of entity that a template creates; NULL when the template does not say.
CREATE TABLE field_spawn_as_type (
    entity_id INTEGER REFERENCES entity_data (entity_id) UNIQUE NOT NULL,
    entity_type INTEGER REFERENCES types_entity (id)
);

-- ---------------------------------------------------------------------------------------------
-- Links, tags, rights, ordering, files and other tables with a layout of their own
-- ---------------------------------------------------------------------------------------------

-- Typed links between two entities. field_option_id is a field_relative_options id;
-- field_context_id is the entity in whose context the link holds, 0 for none. The same pair
-- may be linked once per option and context.
CREATE TABLE field_relative_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL,
    field_value_id INTEGER NOT NULL REFERENCES entity_data (entity_id),
    field_option_id INT NOT NULL,
    field_context_id INT NOT NULL
);
CREATE INDEX EntityOption ON field_relative_data (field_option_id DESC, entity_id DESC);
CREATE INDEX ValueOption ON field_relative_data (field_option_id DESC, field_value_id DESC);
CREATE UNIQUE INDEX UN_field_relative_data ON field_relative_data (entity_id DESC, field_option_id DESC, field_value_id DESC, field_context_id DESC);

-- Tags of an entity; field_value_id is the tag entity.
CREATE TABLE field_tag_data (
    entity_id INTEGER NOT NULL REFERENCES entity_data (entity_id),
    field_value_id INTEGER NOT NULL REFERENCES entity_data (entity_id)
);
CREATE INDEX IDX_field_tag_data_entity_id ON field_tag_data (entity_id);
CREATE INDEX IDX_field_tag_data_field_value_id ON field_tag_data (field_value_id);
CREATE UNIQUE INDEX UN_field_tag_data ON field_tag_data (entity_id, field_value_id);

-- Rights granted to a user or group, either general (context NULL) or limited to one entity.
CREATE TABLE field_access_rights_data (
    entity_id INT REFERENCES entity_data (entity_id) NOT NULL,
    field_value_id INT REFERENCES field_access_rights_options (id) NOT NULL,
    field_context_id INT REFERENCES entity_data (entity_id) DEFAULT NULL
);
CREATE INDEX FK_field_access_rights_data_entity_id ON field_access_rights_data (entity_id);
CREATE INDEX FK_field_access_rights_data_field_value_id ON field_access_rights_data (field_value_id);
CREATE UNIQUE INDEX UK_field_access_rights_data ON field_access_rights_data (entity_id, field_value_id, field_context_id);

-- Manual order of entities inside a list: the list is owned by field_context_id, belongs to
-- the link option field_relative_option_id and may be divided by field_subcontext_id (0 = none).
CREATE TABLE field_order_data (
    entity_id INTEGER NOT NULL DEFAULT (0),
    field_value_id INTEGER NOT NULL DEFAULT (0),
    field_context_id INTEGER NOT NULL DEFAULT (0),
    field_relative_option_id INTEGER NOT NULL DEFAULT (0),
    field_subcontext_id INTEGER NOT NULL DEFAULT (0)
);
CREATE UNIQUE INDEX field_order_data_entity_id ON field_order_data (entity_id, field_context_id, field_subcontext_id, field_relative_option_id);
-- One owner's list is read, replaced and listed by its subcontexts through this one.
CREATE INDEX IDX_field_order_data_context ON field_order_data (field_context_id, field_relative_option_id, field_subcontext_id);

-- Stored files attached to an entity: field_value_id is the file entity, field_context a
-- field_file_context_options id.
CREATE TABLE field_file_data (
    entity_id INT DEFAULT NULL,
    field_value_id INT DEFAULT NULL,
    field_index INT DEFAULT NULL,
    field_context INT DEFAULT NULL
);
CREATE INDEX FK_filed_field_entity_idx ON field_file_data (entity_id DESC);
CREATE INDEX FK_filed_value_id_idx ON field_file_data (field_value_id DESC);
CREATE UNIQUE INDEX "Schlüssel_3" ON field_file_data (entity_id DESC, field_value_id DESC, field_index DESC);

-- Running display numbers of tasks and projects: inserting an entity id hands out the next
-- display_id. AUTOINCREMENT keeps a number from being handed out twice after deletions.
CREATE TABLE field_displayid_data (
    entity_id INT DEFAULT NULL,
    display_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL
);
CREATE INDEX FK_display_id ON field_displayid_data (entity_id);
CREATE UNIQUE INDEX UN_displayid_data ON field_displayid_data (entity_id, display_id);

-- Last modification of an entity and who made it.
CREATE TABLE field_lastmodifiedtime_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,
    field_value TIMESTAMP NOT NULL,
    writer_id INTEGER REFERENCES entity_data (entity_id)
);
CREATE INDEX FK_lastmodifiedtime_entity_idx ON field_lastmodifiedtime_data (entity_id DESC);
CREATE UNIQUE INDEX UN_lastmodifiedtime_entity_index ON field_lastmodifiedtime_data (entity_id DESC);

-- Last modification of an entity per writing user.
CREATE TABLE field_lastmodifiedtime_private_data (
    entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL,
    field_value TIMESTAMP NOT NULL,
    writer_id INTEGER REFERENCES entity_data (entity_id) NOT NULL
);
CREATE UNIQUE INDEX UN_lastmodifiedtime_private ON field_lastmodifiedtime_private_data (entity_id, writer_id);

-- The current login token of a user; expiry NULL means it does not expire.
CREATE TABLE field_logintoken_data (
    entity_id INTEGER NOT NULL UNIQUE REFERENCES entity_data (entity_id),
    field_value TEXT NOT NULL,
    expiry TIMESTAMP
);

-- Read state of a message per user.
CREATE TABLE field_mail_read (
    mail_id INT REFERENCES entity_data (entity_id) NOT NULL,
    field_value INT NOT NULL DEFAULT (0),
    user_id INTEGER REFERENCES entity_data (entity_id) NOT NULL
);
CREATE UNIQUE INDEX UN_mail_user_read ON field_mail_read (mail_id, user_id);

-- Settings documents (JSON text) kept on the server, one per key and entity.
CREATE TABLE field_settings_data (
    entity_id INT REFERENCES entity_data (entity_id) NOT NULL,
    "key" TEXT NOT NULL,
    value TEXT NOT NULL
);
CREATE INDEX FK_setting_entity_id ON field_settings_data (entity_id);
CREATE INDEX IDX_settings_key ON field_settings_data ("key");
CREATE UNIQUE INDEX UN_setting_key ON field_settings_data (entity_id, "key");

-- ---------------------------------------------------------------------------------------------
-- Full-text search
--
-- Six text properties are mirrored into FTS4 tables for MATCH searches. The triggers keep
-- exactly one full-text row per entity: writers replace values with INSERT OR REPLACE, and the
-- row that REPLACE removes fires no delete trigger while recursive triggers are off, so the
-- insert trigger removes the old full-text row itself before adding the new one.
--
-- An entity's full-text row has the entity's id as its docid (the table's rowid), and the
-- triggers find it by that: a b-tree look-up. A full-text query on the entity_id column would
-- find it too, but costs a full-text search on every write. Rows written with another docid are
-- invisible to these triggers: whoever writes a full-text row directly gives it the entity's id
-- as docid. Accounts whose rows came from an earlier form of the triggers have their full-text
-- tables written anew at start when they take these triggers (DbUpdate).
-- ---------------------------------------------------------------------------------------------

CREATE VIRTUAL TABLE field_explanation_fts USING fts4(entity_id, field_value);
CREATE VIRTUAL TABLE field_firm_fts USING fts4(entity_id, field_value);
CREATE VIRTUAL TABLE field_firstname_fts USING fts4(entity_id, field_value);
CREATE VIRTUAL TABLE field_invoice_number_fts USING fts4(entity_id, field_value);
CREATE VIRTUAL TABLE field_lastname_fts USING fts4(entity_id, field_value);
CREATE VIRTUAL TABLE field_name_fts USING fts4(entity_id, field_value);

CREATE TRIGGER trg_field_explanation_insert AFTER INSERT ON field_explanation_data
BEGIN
    DELETE FROM field_explanation_fts WHERE docid = new.entity_id;
    INSERT INTO field_explanation_fts (docid, entity_id, field_value) VALUES (new.entity_id, new.entity_id, new.field_value);
END;
CREATE TRIGGER trg_field_explanation_update AFTER UPDATE OF field_value ON field_explanation_data
BEGIN
    UPDATE field_explanation_fts SET field_value = new.field_value WHERE docid = new.entity_id;
END;
CREATE TRIGGER trg_field_explanation_delete AFTER DELETE ON field_explanation_data
BEGIN
    DELETE FROM field_explanation_fts WHERE docid = old.entity_id;
END;

CREATE TRIGGER trg_field_firm_insert AFTER INSERT ON field_firm_data
BEGIN
    DELETE FROM field_firm_fts WHERE docid = new.entity_id;
    INSERT INTO field_firm_fts (docid, entity_id, field_value) VALUES (new.entity_id, new.entity_id, new.field_value);
END;
CREATE TRIGGER trg_field_firm_update AFTER UPDATE OF field_value ON field_firm_data
BEGIN
    UPDATE field_firm_fts SET field_value = new.field_value WHERE docid = new.entity_id;
END;
CREATE TRIGGER trg_field_firm_delete AFTER DELETE ON field_firm_data
BEGIN
    DELETE FROM field_firm_fts WHERE docid = old.entity_id;
END;

CREATE TRIGGER trg_field_firstname_insert AFTER INSERT ON field_firstname_data
BEGIN
    DELETE FROM field_firstname_fts WHERE docid = new.entity_id;
    INSERT INTO field_firstname_fts (docid, entity_id, field_value) VALUES (new.entity_id, new.entity_id, new.field_value);
END;
CREATE TRIGGER trg_field_firstname_update AFTER UPDATE OF field_value ON field_firstname_data
BEGIN
    UPDATE field_firstname_fts SET field_value = new.field_value WHERE docid = new.entity_id;
END;
CREATE TRIGGER trg_field_firstname_delete AFTER DELETE ON field_firstname_data
BEGIN
    DELETE FROM field_firstname_fts WHERE docid = old.entity_id;
END;

CREATE TRIGGER trg_field_invoice_number_insert AFTER INSERT ON field_invoice_number_data
BEGIN
    DELETE FROM field_invoice_number_fts WHERE docid = new.entity_id;
    INSERT INTO field_invoice_number_fts (docid, entity_id, field_value) VALUES (new.entity_id, new.entity_id, new.field_value);
END;
CREATE TRIGGER trg_field_invoice_number_update AFTER UPDATE OF field_value ON field_invoice_number_data
BEGIN
    UPDATE field_invoice_number_fts SET field_value = new.field_value WHERE docid = new.entity_id;
END;
CREATE TRIGGER trg_field_invoice_number_delete AFTER DELETE ON field_invoice_number_data
BEGIN
    DELETE FROM field_invoice_number_fts WHERE docid = old.entity_id;
END;

CREATE TRIGGER trg_field_lastname_insert AFTER INSERT ON field_lastname_data
BEGIN
    DELETE FROM field_lastname_fts WHERE docid = new.entity_id;
    INSERT INTO field_lastname_fts (docid, entity_id, field_value) VALUES (new.entity_id, new.entity_id, new.field_value);
END;
CREATE TRIGGER trg_field_lastname_update AFTER UPDATE OF field_value ON field_lastname_data
BEGIN
    UPDATE field_lastname_fts SET field_value = new.field_value WHERE docid = new.entity_id;
END;
CREATE TRIGGER trg_field_lastname_delete AFTER DELETE ON field_lastname_data
BEGIN
    DELETE FROM field_lastname_fts WHERE docid = old.entity_id;
END;

CREATE TRIGGER trg_field_name_insert AFTER INSERT ON field_name_data
BEGIN
    DELETE FROM field_name_fts WHERE docid = new.entity_id;
    INSERT INTO field_name_fts (docid, entity_id, field_value) VALUES (new.entity_id, new.entity_id, new.field_value);
END;
CREATE TRIGGER trg_field_name_update AFTER UPDATE OF field_value ON field_name_data
BEGIN
    UPDATE field_name_fts SET field_value = new.field_value WHERE docid = new.entity_id;
END;
CREATE TRIGGER trg_field_name_delete AFTER DELETE ON field_name_data
BEGIN
    DELETE FROM field_name_fts WHERE docid = old.entity_id;
END;

-- ---------------------------------------------------------------------------------------------
-- Rows of a new database
-- ---------------------------------------------------------------------------------------------

INSERT INTO meta_info (property, value) VALUES ('dbVersion', '58');

INSERT INTO types_entity (id, entity_type) VALUES
    (1, 'user'), (2, 'task'), (3, 'project'), (4, 'file'), (5, 'tag'), (6, 'timeEffort'),
    (7, 'mail'), (8, 'action'), (9, 'event'), (10, 'note'), (11, 'group'), (12, 'template'),
    (13, 'invoice'), (14, 'offer'), (15, 'lineItem'), (16, 'customer'), (17, 'snapshot'),
    (18, 'business'), (19, 'calendar'), (20, 'alarm'), (21, 'publish'), (22, 'board'),
    (23, 'boardColumn');

INSERT INTO field_relative_options (id, field_value) VALUES
    (1, 'blocking'), (2, 'child'), (3, 'related'), (4, 'subscription'), (5, 'effort'),
    (6, 'meeting'), (7, 'event'), (8, 'notification'), (9, 'favorite'), (10, 'group'),
    (11, 'initiation'), (12, 'planning'), (13, 'implementation'), (14, 'controlling'),
    (15, 'closing'), (16, 'begin'), (17, 'end'), (18, 'branch');

INSERT INTO field_status_options (id, field_value) VALUES
    (1, 'active'), (2, 'inactive'), (3, 'open'), (4, 'closed'), (5, 'planned'), (6, 'pending'),
    (7, 'review'), (8, 'paused'), (9, 'deferred'), (10, 'deprecated'), (11, 'rejected'),
    (12, 'overdue'), (13, 'paid'), (14, 'uncollectable'), (15, 'commissioned');

INSERT INTO field_priority_options (id, field_value) VALUES
    (1, 'low'), (2, 'normal'), (3, 'high'), (4, 'critical');

-- Id 7 is not in use. Keep the gap: stored grants refer to these ids.
INSERT INTO field_access_rights_options (id, field_value) VALUES
    (1, 'write_project'), (2, 'write_task'), (3, 'write_user'), (4, 'write_tags'),
    (5, 'write_groups'), (6, 'write_invoice'), (8, 'write_template'), (9, 'login'),
    (10, 'read_context'), (11, 'write_context');

INSERT INTO field_group_type_options (id, field_value) VALUES
    (1, 'role'), (2, 'implicit'), (3, 'chat');

INSERT INTO field_action_options (id, field_value) VALUES
    (1, 'display'), (2, 'email');

INSERT INTO field_class_options (id, field_value) VALUES
    (1, 'confidential'), (2, 'private'), (3, 'public'), (4, 'allProjects'), (5, 'currentUser');

INSERT INTO field_file_context_options (id, name) VALUES
    (1, 'avatarFull'), (2, 'avatarPortrait'), (3, 'avatarThumb'), (4, 'attachment'), (5, 'preview');

INSERT INTO field_template_type_options (id, field_value) VALUES
    (1, 'invoice');

-- The administrator. Creation date and guid stay empty here; the server fills them in when it
-- prepares the administrator of a new account. The triggers above copy the three names into
-- their full-text tables.
INSERT INTO entity_data (entity_id, entity_type, creator, creationdate, guid, deleted)
    VALUES (1, 1, 1, '', '', 0);
INSERT INTO field_firstname_data (entity_id, field_value) VALUES (1, 'admin');
INSERT INTO field_lastname_data (entity_id, field_value) VALUES (1, 'admin');
INSERT INTO field_name_data (entity_id, field_value) VALUES (1, 'admin');
INSERT INTO field_archived_data (entity_id, field_value) VALUES (1, 0);

-- AUTOINCREMENT counters, set outright rather than left to the inserts above: the first entity
-- created in a new account gets id 3, and option rows added later continue after the highest
-- id ever used. Tables without a row here (such as field_displayid_data) start at 1.
DELETE FROM sqlite_sequence;
INSERT INTO sqlite_sequence (name, seq) VALUES
    ('types_entity', 23),
    ('entity_data', 2),
    ('field_group_type_options', 3),
    ('field_access_rights_options', 11),
    ('field_relative_options', 18),
    ('field_status_options', 15),
    ('field_priority_options', 4),
    ('field_action_options', 2),
    ('field_class_options', 5);


-- Planner statistics of entity_data, written by hand: they describe the shape of every account,
-- not the nearly empty template. Without them SQLite takes an equality on two index columns for
-- narrower than one on one, and would answer a look-up by guid (or a join from a name) by
-- walking every object of that type through IDX_entity_data_type. A type holds many objects, a
-- creator fewer, a guid one. The row count equals SQLite's own guess for a table without
-- statistics, so that no other plan changes, and "PRAGMA optimize" at close analyses the table
-- again only once it holds 25 times as many rows, or when one of its indexes has no row here: a
-- new index of entity_data needs its row too. An older account takes these rows when it gains
-- the index (see DbUpdate).
ANALYZE sqlite_schema;
INSERT INTO sqlite_stat1 (tbl, idx, stat) VALUES
    ('entity_data', 'IDX_entity_data_type', '1000000 50000 50000'),
    ('entity_data', 'GUID', '1000000 1'),
    ('entity_data', 'FK_entity_creator_idx', '1000000 10000');

COMMIT;
