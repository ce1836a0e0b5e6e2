CREATE TABLE field_reg_number_data (entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE, field_value TEXT NOT NULL);
CREATE INDEX IDX_field_reg_number_data ON field_reg_number_data (field_value);
