PRAGMA foreign_keys = 0;
CREATE TABLE field_order_data_copy AS SELECT * FROM field_order_data;
DROP TABLE field_order_data;
CREATE TABLE field_order_data (entity_id INTEGER NOT NULL DEFAULT (0), field_value_id INTEGER NOT NULL DEFAULT (0), field_context_id INTEGER NOT NULL DEFAULT (0), field_relative_option_id INTEGER NOT NULL DEFAULT (0));
INSERT OR IGNORE INTO field_order_data (entity_id, field_value_id, field_context_id, field_relative_option_id) SELECT COALESCE(entity_id, 0), COALESCE(field_value_id, 0), COALESCE(field_context_id, 0), 0 FROM field_order_data_copy ORDER BY rowid;
DROP TABLE field_order_data_copy;
CREATE UNIQUE INDEX field_order_data_entity_id ON field_order_data (entity_id DESC, field_context_id DESC, field_relative_option_id DESC);
PRAGMA foreign_keys = 1;
