CREATE TABLE field_icon_data (entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE, field_value TEXT NOT NULL);
CREATE INDEX IDX_field_icon_data ON field_icon_data (field_value);
