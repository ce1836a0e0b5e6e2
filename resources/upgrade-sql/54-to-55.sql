PRAGMA foreign_keys = 0;
CREATE TABLE field_logintoken_data_copy AS SELECT * FROM field_logintoken_data;
DROP TABLE field_logintoken_data;
CREATE TABLE field_logintoken_data (entity_id INTEGER NOT NULL UNIQUE REFERENCES entity_data (entity_id), field_value TEXT NOT NULL, expiry TIMESTAMP);
INSERT OR IGNORE INTO field_logintoken_data (entity_id, field_value) SELECT entity_id, field_value FROM field_logintoken_data_copy ORDER BY rowid;
DROP TABLE field_logintoken_data_copy;
PRAGMA foreign_keys = 1;
