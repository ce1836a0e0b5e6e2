CREATE TABLE field_external_id_data (entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE, field_value TEXT NOT NULL);
CREATE INDEX IDX_field_external_id_data ON field_external_id_data (field_value);
