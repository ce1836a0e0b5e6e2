CREATE TABLE field_timezone_data (entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE, field_value TEXT NOT NULL);
CREATE INDEX IDX_field_timezone_data ON field_timezone_data (field_value);
