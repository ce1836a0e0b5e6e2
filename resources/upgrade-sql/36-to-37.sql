PRAGMA foreign_keys = 0;
CREATE TABLE field_order_data_copy AS SELECT * FROM field_order_data;
DROP TABLE field_order_data;
CREATE TABLE field_order_data (entity_id INTEGER NOT NULL DEFAULT (0), field_value_id INTEGER NOT NULL DEFAULT (0), field_context_id INTEGER NOT NULL DEFAULT (0), field_relative_option_id INTEGER NOT NULL DEFAULT (0), field_subcontext_id INTEGER NOT NULL DEFAULT (0));
INSERT OR IGNORE INTO field_order_data (entity_id, field_value_id, field_context_id, field_relative_option_id, field_subcontext_id) SELECT entity_id, field_value_id, field_context_id, field_relative_option_id, field_subcontext_id FROM field_order_data_copy ORDER BY rowid;
DROP TABLE field_order_data_copy;
CREATE UNIQUE INDEX field_order_data_entity_id ON field_order_data (entity_id, field_context_id, field_subcontext_id, field_relative_option_id);
PRAGMA foreign_keys = 1;
