CREATE TABLE field_expirydate_data (entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE, field_value TIMESTAMP NOT NULL);
CREATE INDEX IDX_field_expirydate_data ON field_expirydate_data (field_value);
CREATE TABLE field_rrule_data (entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE, field_value TEXT NOT NULL);
CREATE INDEX IDX_field_rrule_data ON field_rrule_data (field_value);
