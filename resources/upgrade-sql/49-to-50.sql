DROP TABLE IF EXISTS field_rrule_data;
CREATE TABLE field_contenthash_data (entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE, field_value TEXT NOT NULL);
CREATE INDEX IDX_field_contenthash_data ON field_contenthash_data (field_value);
