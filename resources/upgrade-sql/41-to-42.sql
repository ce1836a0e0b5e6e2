CREATE TABLE field_invoice_number_template_data (entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE, field_value TEXT NOT NULL);
CREATE INDEX IDX_field_invoice_number_template_data ON field_invoice_number_template_data (field_value);
CREATE TABLE field_paydate_data (entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE, field_value TIMESTAMP NOT NULL);
CREATE INDEX IDX_field_paydate_data ON field_paydate_data (field_value);
