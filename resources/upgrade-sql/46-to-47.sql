INSERT INTO types_entity (id, entity_type) VALUES (21, 'publish');
CREATE TABLE field_publishtoken_data (entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE, field_value TEXT NOT NULL);
CREATE INDEX IDX_field_publishtoken_data ON field_publishtoken_data (field_value);
