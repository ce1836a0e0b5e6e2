CREATE TABLE field_offer_validity (entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE, field_value TEXT NOT NULL);
CREATE INDEX IDX_field_offer_validity_field_value ON field_offer_validity (field_value);
CREATE TABLE field_offer_confirmation (entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE, field_value TEXT NOT NULL);
CREATE INDEX IDX_field_offer_confirmation_field_value ON field_offer_confirmation (field_value);
CREATE TABLE field_preamble (entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE, field_value TEXT NOT NULL);
CREATE INDEX IDX_field_preamble_field_value ON field_preamble (field_value);
CREATE TABLE field_spawn_as_type (entity_id INTEGER REFERENCES entity_data (entity_id) UNIQUE NOT NULL, entity_type INTEGER REFERENCES types_entity (id));
