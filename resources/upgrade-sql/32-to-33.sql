CREATE INDEX IDX_issuedate_field_value ON field_issuedate_data (field_value);
CREATE TABLE field_invoice_id_data (entity_id INT REFERENCES entity_data (entity_id) NOT NULL UNIQUE, field_value INTEGER NOT NULL);
CREATE INDEX IDX_invoice_id_data_field_value ON field_invoice_id_data (field_value);
CREATE UNIQUE INDEX IDX_invoice_id_data ON field_invoice_id_data (entity_id, field_value);
